"""The app check's cases of files and saved states: export, hostile-settings, load-pipe; and the
saved states the timeline's cases start from and read back: write_state writes one for the app to
load, expect_saved compares the one the app saved at its close with what a case expects."""

import json
import os
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import timeline_picture as picture
from app_driver import centre, fail, generate, open_options_item, window_settings_file
from editor_layout import (EXPORT_BUTTON_CENTRE, FILE_NAME_FROM_BOTTOM_CENTRE, PLAY_BUTTON,
                           SAVE_BUTTON_FROM_BOTTOM_RIGHT, STATUS_LINE)


NESTED_ELEMENTS = 50000  # in the hostile window settings file: about 350 KB


def case_export(app):
    app.start()
    generate(app)
    music = os.path.join(app.home, "Music")
    app.click(EXPORT_BUTTON_CENTRE)
    app.wait_for(lambda: app.other_window() is not None, "the export dialog")
    box = app.other_window()
    app.wait_for(lambda: app.painted(box), "the export dialog to be painted")
    app.screenshot("export-dialog", box)
    # The dialog proposes the file in the Music folder; its Save button, at the bottom right,
    # saves it there.
    size = box.get_geometry()
    app.click(SAVE_BUTTON_FROM_BOTTOM_RIGHT, window=box,
              anchor=(size.width, size.height))
    # The app writes a hidden temporary file first and gives it the chosen name when complete.
    def exported():
        return [f for f in os.listdir(music) if f.endswith(".mid") and not f.startswith(".")]

    app.wait_for(lambda: exported(), "a MIDI file in the Music folder")
    written = exported()[0]
    path = os.path.join(music, written)
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "plugin",
                          "read_midi_file.py")
    result = subprocess.run([sys.executable, reader, path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        fail("mido cannot read %s: %s" % (written, result.stderr.strip()))
    midi = json.loads(result.stdout)
    notes = [m for t in midi["tracks"] for m in t["messages"] if m["type"] == "note_on"]
    if midi["type"] != 1 or midi["ticksPerBeat"] != 960 or not notes:
        fail("the exported file is not the progression: %s" % result.stdout[:300])
    print("exported %s: %d tracks, %d notes" % (written, len(midi["tracks"]), len(notes)))
    # The window ignores a close request while the dialog is still up.
    app.wait_for(lambda: app.other_window() is None, "the export dialog to close")


def case_hostile_settings(app_factory):
    app = app_factory(None, {})
    try:
        hostile = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                   + "<a>" * NESTED_ELEMENTS + "</a>" * NESTED_ELEMENTS + "</PROPERTIES>\n")
        with open(window_settings_file(app), "w") as out:
            out.write(hostile)
        app.start()
        app.screenshot("hostile-settings")
        kept = window_settings_file(app, ".unreadable")
        if not os.path.exists(kept):
            fail("the hostile settings file was not kept as %s" % os.path.basename(kept))
        with open(kept) as copy:
            if copy.read() != hostile:
                fail("the kept copy differs from the hostile settings file")
        app.close()
        with open(window_settings_file(app)) as fresh:
            written = fresh.read()
        if "<PROPERTIES>" not in written or "<a>" in written:
            fail("closing did not write a fresh settings file: %r" % written[:200])
        print("hostile settings kept as %s; a fresh file of %d bytes written at close"
              % (os.path.basename(kept), len(written)))
    finally:
        app.finish()


def case_load_pipe(app_factory):
    app = app_factory(None, {})
    try:
        documents = os.path.join(app.home, "Documents")  # where the dialog opens
        os.makedirs(documents)
        pipe = os.path.join(documents, "pipe.state")
        os.mkfifo(pipe)
        app.start()
        idle_play = app.wait_stable(PLAY_BUTTON)
        status = app.wait_stable(STATUS_LINE)

        dialog = open_options_item(app, 2)  # "Load a saved state..."
        app.wait_for(lambda: app.painted(dialog), "the load dialog to be painted")
        app.screenshot("load-dialog", dialog)
        size = dialog.get_geometry()
        app.click(FILE_NAME_FROM_BOTTOM_CENTRE, window=dialog,
                  anchor=(size.width // 2, size.height))
        app.type_text("pipe.state")
        app.key("Return")
        app.wait_for(lambda: app.other_window() is None, "the load dialog to close")
        app.wait_change(STATUS_LINE, status, "the status line to say why", minimum=10)
        app.screenshot("load-pipe")

        # The window answers: Play turns into Pause and back. (Without a window manager the
        # keyboard focus stays with the closed dialog, so the buttons are clicked.)
        app.click(centre(PLAY_BUTTON))
        app.wait_change(PLAY_BUTTON, idle_play, "a click to turn Play into Pause")
        app.click(centre(PLAY_BUTTON))
        app.wait_same(PLAY_BUTTON, idle_play, "a second click to show Play again")
        app.close()
        with open(window_settings_file(app)) as settings:
            if pipe not in settings.read():
                fail("the pipe was not remembered as the last state file")
    finally:
        app.finish()


CHORD_CYCLE = [(0, 0, "I", "48,52,55"), (9, 9, "vi7", "45,48,52,55"), (5, 0, "IV", "53,57,60"),
               (7, 10, "V7", "43,47,50,53")]


def write_state(path, steps, beats=1, every=None):
    """A saved state as the standalone window's "Save current state..." writes one: the framework's
    XML-in-binary block around the parameter tree's document, whose "LumveyState" child holds the
    progression, here chords one after another going round I vi7 IV V7 in C: `steps` chords of
    `beats` beats each, or, where `steps` is a list, a chord of each length in beats it gives.
    Where `every` is given, each chord starts that many beats after the one before it instead,
    leaving a gap behind a shorter chord. Returns the steps as the app holds them."""
    lengths = [beats] * steps if isinstance(steps, int) else steps
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Lumvey><LumveyState>'
             '<LumveySequence version="3" keyTonic="0" keyMode="0" genre="0" bpm="120" '
             'timeSigNumerator="4" timeSigDenominator="4" seed="1" prompt="" sourceLabel="" '
             'source="4" description="" presetId="" loopStart="0" loopEnd="-1">']
    model = []
    start = 0
    for i, length in enumerate(lengths):
        root, quality, roman, notes = CHORD_CYCLE[i % len(CHORD_CYCLE)]
        duration = length * picture.TICKS_PER_BEAT
        parts.append('<Step ghost="0" startTicks="%d" durationTicks="%d" velocity="96" root="%d" '
                     'quality="%d" inversion="0" inversionPinned="0" slashBass="-1" roman="%s" '
                     'notes="%s"/>' % (start, duration, root, quality, roman, notes))
        model.append(picture.Step(start, duration, (root, quality)))
        start += duration if every is None else every * picture.TICKS_PER_BEAT
    parts.append("</LumveySequence></LumveyState></Lumvey>")
    document = "".join(parts).encode("utf-8")
    with open(path, "wb") as out:
        out.write(struct.pack("<II", 0x21324356, len(document) + 1) + document + b"\0")
    return model


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """The bytes of the framework's own base64 text ("<size>.<digits>", six bits a digit, the
    lowest bits first)."""
    size, _, digits = text.partition(".")
    bits_of = {ord(c): format(i, "06b") for i, c in enumerate(JUCE_BASE64)}
    data = bytearray()
    chunk = 4096  # digits: a whole number of bytes
    for at in range(0, len(digits), chunk):
        part = digits[at:at + chunk]
        value = int(part[::-1].translate(bits_of), 2)
        data += value.to_bytes((len(part) * 6 + 7) // 8, "little")
    return bytes(data[:int(size)])


def saved_steps(app):
    """The progression of the state the app saved into its window settings file at its close."""
    with open(window_settings_file(app), encoding="utf-8") as settings:
        properties = ElementTree.parse(settings).getroot()
    value = next((v.get("val") for v in properties.iter("VALUE")
                  if v.get("name") == "filterState"), None)
    if value is None:
        fail("the app saved no state at its close")
    block = juce_base64(value)
    magic, size = struct.unpack("<II", block[:8])
    if magic != 0x21324356:
        fail("the saved state is not the framework's XML block")
    root = ElementTree.fromstring(block[8:8 + size].rstrip(b"\0"))
    steps = []
    for step in root.iter("Step"):
        chord = None if step.get("ghost") == "1" else (int(step.get("root")),
                                                        int(step.get("quality")))
        steps.append(picture.Step(int(step.get("startTicks")), int(step.get("durationTicks")),
                                  chord))
    return steps


def expect_saved(app, expected, what):
    saved = saved_steps(app)
    if saved == expected:
        return
    if len(saved) != len(expected):
        fail("%s: the saved state holds %d steps, not %d" % (what, len(saved), len(expected)))
    first = next(i for i in range(len(saved)) if saved[i] != expected[i])
    fail("%s: step %d is saved as %r, not %r" % (what, first, saved[first], expected[first]))


def load_state(app, name):
    """Picks "Load a saved state..." and the named file of ~/Documents in the framework's dialog;
    returns the moment Return was pressed."""
    dialog = open_options_item(app, 2)
    app.wait_for(lambda: app.painted(dialog), "the load dialog to be painted")
    size = dialog.get_geometry()
    app.click(FILE_NAME_FROM_BOTTOM_CENTRE, window=dialog, anchor=(size.width // 2, size.height))
    app.type_text(name)
    asked = time.monotonic()
    app.key("Return")
    return asked


def start_with_state(app, steps, beats=1, every=None):
    """Starts the app and loads a state of the chords write_state writes through "Load a saved
    state..."; returns the steps it holds."""
    documents = os.path.join(app.home, "Documents")
    os.makedirs(documents)
    model = write_state(os.path.join(documents, "timeline.state"), steps, beats, every)
    app.start()
    ready = app.wait_stable(STATUS_LINE)
    load_state(app, "timeline.state")
    app.wait_change(STATUS_LINE, ready, "the state to load", minimum=10)
    app.wait_for(lambda: app.other_window() is None, "the load dialog to close")
    return model
