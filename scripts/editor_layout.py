"""Where the app check finds things in the app's windows: editor rectangles and points of the
layout (ui/EditorLayout.cpp) at the default size, and points in the framework's menus and
dialogs."""


# Editor rectangles (x, y, width, height) at 1000 x 720, full build.
STATUS_LINE = (394, 0, 590, 44)
PROMPT_FIELD_CENTRE = (450, 92)
PROMPT_CLEAR_BUTTON_CENTRE = (685, 92)
BARS_AND_CHORDS = (708, 74, 148, 36)  # the prompt bar's two choosers
GENERATE_BUTTON = (864, 74, 112, 36)
TIMELINE = (8, 334, 984, 150)
TIMELINE_STEPS = (16, 364, 900, 110)  # below the ruler, left of the zoom buttons
LAST_STEP = (856, 414)  # in the last step of a fitted progression, clear of its buttons
PAGE_AREA = (8, 52, 984, 568)
PLAY_BUTTON = (20, 640, 72, 60)
EXPORT_BUTTON_CENTRE = (929, 670)
SAVE_BUTTON_FROM_BOTTOM_RIGHT = (-55, -24)  # in the export dialog
FILE_NAME_FROM_BOTTOM_CENTRE = (0, -63)  # the file name box of the framework's file dialogs
OPTIONS_MENU_FIRST_ITEM = (60, 12)  # in the standalone window's options menu
ZOOM_IN_BUTTON = (970, 348)  # the timeline's "+"
TIMELINE_BAND_Y = 419  # a row of the timeline's band, clear of a selected block's buttons

# The MIDI-only build ("Lumvey MIDI") shows a routing hint under the header, which moves the
# compose page's rows down; the transport bar stays at the bottom.
PAGE_TOP, TRANSPORT_TOP = 52, 620
MIDI_ONLY_PAGE_SHIFT = 34

# The streaming case makes the editor as tall as it may be: the generation overlay's animation
# then stays below the top rows of the timeline, where the provisional takes are seen.
TALL_EDITOR_HEIGHT = 1400
TALL_TIMELINE_TOP_ROWS = (16, 338, 900, 80)
TALL_STATUS_LINE = STATUS_LINE
