#!/usr/bin/python3
"""Drives the real Lumvey app as a user does and checks what it shows and writes.

    check_app_end_to_end.py <app executable> <screenshot folder> <case> [<case>...]

Cases (each starts its own X server, home folder and app, so each can run alone):
  focus      Space, R and Ctrl+Z work as soon as the window shows, before any click: the editor,
             not the window or its Options button, has the keyboard focus, even for the key
             that arrives together with the window's activation.
  options    the window's options button clicked and its menu closed with Escape: the button
             keeps no keyboard focus (it is found without its label), so Space plays and stops.
  field-after-dialog
             after the Audio/MIDI Settings dialog was opened from the options menu (a press on
             the menu gives its window the focus) and closed with Escape, a click in the prompt
             field gives it the keyboard: typed R's go into the field and put no rests on the
             timeline.
  generate   a prompt typed and Generate pressed with the built-in provider puts a progression on
             the timeline.
  clear-prompt
             a prompt that states a length and a chord count shows them in the Bars and Chords
             choosers and locks both; the prompt's clear button (x) empties the field and gives
             both choosers back as they were, and Generate dims again.
  playback   Space plays and stops, and the playhead moves while playing, on a private JACK
             server with a dummy device (skipped with a message when jackd is absent).
  sound-server  on that JACK server the app's ports show under its own name, "Lumvey" or
             "Lumvey MIDI" (playback checks it too).
  edit-keys  R inserts a rest, Ctrl+Z undoes it, E opens the chord explorer on the selected step
             and Escape closes it.
  export     Export MIDI opens the framework's own file dialog; saving writes a file that mido
             reads.
  streaming  with the local Ollama provider against a loopback server that streams three chords,
             one at a time when the check allows: each provisional take shows on the timeline,
             the final take replaces them; a second request cancelled with Escape mid-stream
             ends within 100 ms of the app taking the key (the app's network log notes its own
             time; the server sees the connection closed) and the status line clears.
  close      closing the window while a request waits on a silent loopback server exits within
             3 s with status 0.
  hostile-settings
             with a window settings file of 50,000 nested elements in place (which overflows the
             framework's parser), the app shows its window: the file is kept as
             "<app>.unreadable.settings", and closing the window writes a fresh one.
  load-pipe  "Load a saved state..." from the options menu, given a named pipe in the framework's
             own file dialog (its name typed, Return pressed), leaves the window responsive and
             the status line saying why; the pipe is remembered as the last state file.
  long-progression
             a saved state of 99,966 one-beat chords (one short of the most a state holds), loaded
             through "Load a saved state...", then a click on a block, a sweep of the pointer
             over the timeline, Ctrl+D twice (the second is refused at the bound), zooming in and
             scrolling with the wheel, Play, and a block dragged along: each answers, and the time
             each takes is printed beside the time it takes with a state of 32 chords. The state
             the app saves at its close holds the copy behind the chord drawn where the click
             landed and the dragged chord where the drag put it.
  timeline-sizes
             states of 300 one-bar chords (blocks over one another), 16 chords of 64 beats (more
             than a beat to a pixel), 2,731 of 64 beats and 10,923 of 16 (the longest Ctrl+D
             makes): a click deletes the chord drawn where it lands, zoomed in and scrolled right
             the last chord reaches the right-hand edge, and a resize and a move drag change the
             chord under the pointer by the distance dragged, as the state saved at the close
             shows.
  timeline-drags
             eight bars of seven chords, the last two bars long, fitted: the last chord dragged
             past the progression's end a pixel or two at a time, wiggled and rested there, then
             resized from inside its handle, then dragged far past the band's right-hand edge
             and held there, lands each time where the picture of the press measures the
             release, as the state saved at the close shows.
  timeline-scrolled-away
             300 one-bar chords: the first selected with a click, then zoomed in all the way
             until it lies far out of view, its floating panel is gone, and a click where the
             panel's Delete button was selects the chord drawn there; the state saved at the
             close holds all 300 chords as they were.
  timeline-held-edit
             eight chords of two beats, one a bar: a chord held with the button and dragged on
             the way a hand drags while a key edits the progression under it (Delete during a
             move, Left during a move, Delete during a resize from the chord's handle), then
             released further on: the state saved at the close holds the key's edit alone,
             every other chord where it was.

The app is "Lumvey" or "Lumvey MIDI" (the MIDI-only build has no sound to play, and asks models
through the same code, so it runs focus, options, field-after-dialog, generate, clear-prompt, edit-keys,
export, sound-server, hostile-settings and load-pipe).

What the app shows is read from its window's pixels, in editor rectangles of the layout
(ui/EditorLayout.cpp) at the default size, plus the files the app writes. Keys and clicks go
through the X server's XTEST extension, as a keyboard and mouse would, with a short hold and pause
as a hand makes; a drag moves the pointer a pixel or two per motion event and rests before the
release. Every wait is for a condition, with a generous deadline.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_driver import App, Skip, builtin_settings, fail  # noqa: E402
from cases_files import case_export, case_hostile_settings, case_load_pipe  # noqa: E402
from cases_playback import case_playback, case_sound_server  # noqa: E402
from cases_prompt import (case_clear_prompt, case_close, case_edit_keys,  # noqa: E402
                          case_field_after_dialog, case_focus, case_generate, case_options,
                          case_streaming)
from cases_timeline import (case_long_progression, case_timeline_drags,  # noqa: E402
                            case_timeline_held_edit, case_timeline_scrolled_away,
                            case_timeline_sizes)


CASES = {
    "focus": (case_focus, None),
    "options": (case_options, None),
    "field-after-dialog": (case_field_after_dialog, builtin_settings),
    "generate": (case_generate, builtin_settings),
    "clear-prompt": (case_clear_prompt, builtin_settings),
    "playback": (case_playback, builtin_settings),
    "sound-server": (case_sound_server, None),
    "edit-keys": (case_edit_keys, builtin_settings),
    "export": (case_export, builtin_settings),
    "streaming": (case_streaming, "factory"),
    "close": (case_close, "factory"),
    "hostile-settings": (case_hostile_settings, "factory"),
    "load-pipe": (case_load_pipe, "factory"),
    "long-progression": (case_long_progression, "factory"),
    "timeline-sizes": (case_timeline_sizes, "factory"),
    "timeline-drags": (case_timeline_drags, "factory"),
    "timeline-scrolled-away": (case_timeline_scrolled_away, "factory"),
    "timeline-held-edit": (case_timeline_held_edit, "factory"),
}


def main():
    if len(sys.argv) < 4 or any(c not in CASES for c in sys.argv[3:]):
        fail(__doc__)
    executable, screenshots = sys.argv[1], sys.argv[2]
    name = os.path.basename(executable)
    os.makedirs(screenshots, exist_ok=True)
    for case in sys.argv[3:]:
        run, settings = CASES[case]
        print("== " + case)
        started = time.monotonic()
        try:
            if settings == "factory":
                run(lambda s, env, screen="1600x1000x24":
                    App(executable, name, screenshots, s, env, screen))
            else:
                app = App(executable, name, screenshots, settings() if settings else None)
                try:
                    run(app)
                    app.close()
                finally:
                    app.finish()
        except Skip as reason:
            print("SKIPPED %s: %s" % (case, reason))
            continue
        print("passed %s in %.1f s" % (case, time.monotonic() - started))


if __name__ == "__main__":
    main()
