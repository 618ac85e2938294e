"""The app check's cases of the keyboard and the prompt: focus, options, field-after-dialog,
generate, clear-prompt, edit-keys, and those that ask a loopback model server: streaming,
close."""

import time

from app_driver import PROMPT, ask, centre, fail, generate, open_options_item
from editor_layout import (BARS_AND_CHORDS, GENERATE_BUTTON, LAST_STEP, PAGE_AREA, PLAY_BUTTON,
                           PROMPT_CLEAR_BUTTON_CENTRE, PROMPT_FIELD_CENTRE,
                           TALL_STATUS_LINE, TALL_TIMELINE_TOP_ROWS, TIMELINE)
from model_server import ModelServer
from pixels import changed_pixels, ink


CANCEL_LIMIT_MS = 100
EXIT_LIMIT_S = 3


def case_focus(app):
    app.start()
    idle_play = app.wait_stable(PLAY_BUTTON)
    empty = app.wait_stable(TIMELINE)

    app.key("space")
    app.wait_change(PLAY_BUTTON, idle_play, "Space to turn Play into Pause")
    app.key("space")
    app.wait_same(PLAY_BUTTON, idle_play, "a second Space to show Play again")

    # R puts a rest on the empty timeline, Ctrl+Z takes it away again.
    app.key("r")
    app.wait_change(TIMELINE, empty, "R to insert a rest")
    app.key("z", "Control_L")
    app.wait_same(TIMELINE, empty, "Ctrl+Z to undo the rest", tolerance=40)


def case_options(app):
    """The window's options button, clicked, and its menu, closed again, leave the keyboard with
    the editor."""
    app.start()
    idle_play = app.wait_stable(PLAY_BUTTON)
    app.click_options()
    app.wait_for(lambda: app.other_window() is not None, "the options menu")
    menu = app.other_window()
    app.wait_for(lambda: app.painted(menu), "the options menu to be painted")
    app.screenshot("options-menu", menu)
    app.key("Escape")
    app.wait_for(lambda: app.other_window() is None, "the options menu to close")

    app.key("space")
    app.wait_change(PLAY_BUTTON, idle_play, "Space to turn Play into Pause")
    app.key("space")
    app.wait_same(PLAY_BUTTON, idle_play, "a second Space to show Play again")


def case_field_after_dialog(app):
    """After the Audio/MIDI Settings dialog was open, a click in the prompt field gives the field
    the keyboard: typed letters go into it and none acts as a shortcut."""
    app.start()
    empty = app.wait_stable(TIMELINE)
    dimmed = app.wait_stable(GENERATE_BUTTON)

    # The user presses on the menu's first item, "Audio/MIDI Settings...", and picks it with the
    # keys (open_options_item).
    dialog = open_options_item(app, 0)
    app.wait_for(lambda: app.painted(dialog), "the Audio/MIDI Settings dialog to be painted")
    app.screenshot("audio-settings", dialog)
    # Without a window manager the dialog has no title bar: Escape closes it.
    app.key("Escape")
    app.wait_for(lambda: app.other_window() is None, "the dialog to close")

    app.click(PROMPT_FIELD_CENTRE)
    app.type_text("rrrr")
    # Text in the field lights Generate up; each R that reached the shortcuts puts a rest on the
    # timeline instead.
    app.wait_for(lambda: changed_pixels(app.grab(GENERATE_BUTTON), dimmed) >= 40
                 or changed_pixels(app.grab(TIMELINE), empty) >= 40,
                 "the typed letters to arrive")
    app.screenshot("typed-after-dialog")
    if changed_pixels(app.wait_stable(TIMELINE), empty) > 4:
        fail("the letters typed into the prompt field acted as shortcuts (rests on the timeline)")
    if changed_pixels(app.grab(GENERATE_BUTTON), dimmed) < 40:
        fail("the letters typed into the prompt field did not arrive there")


def case_generate(app):
    app.start()
    shown = generate(app)
    if ink(shown) < 2000:
        fail("the timeline shows no steps")
    app.screenshot("generated")


def case_clear_prompt(app):
    app.start()
    choosers = app.wait_stable(BARS_AND_CHORDS)
    dimmed = app.wait_stable(GENERATE_BUTTON)
    app.click(PROMPT_FIELD_CENTRE)
    app.type_text("lofi in 5 bars with 12 chords")
    app.wait_change(BARS_AND_CHORDS, choosers, "the prompt to set Bars and Chords")
    app.wait_stable(BARS_AND_CHORDS)
    app.screenshot("prompt-sets-bars-and-chords")
    app.click(PROMPT_CLEAR_BUTTON_CENTRE)
    app.wait_same(BARS_AND_CHORDS, choosers, "the clear button to give Bars and Chords back")
    app.wait_same(GENERATE_BUTTON, dimmed, "Generate to dim with the prompt cleared")
    app.screenshot("prompt-cleared")


def case_edit_keys(app):
    app.start()
    before = generate(app)

    # Select the last step with a click: R puts a rest after it and selects the rest; Ctrl+Z
    # takes the rest away and the selection falls back to the last step, as before R.
    app.click(LAST_STEP)
    app.wait_change(TIMELINE, before, "the click to select the last step", minimum=10)
    selected = app.wait_stable(TIMELINE)
    page = app.wait_stable(PAGE_AREA)
    app.key("r")
    app.wait_change(TIMELINE, selected, "R to insert a rest")
    with_rest = app.wait_stable(TIMELINE)
    app.screenshot("rest-inserted")
    app.key("z", "Control_L")
    app.wait_change(TIMELINE, with_rest, "Ctrl+Z to undo the rest")
    app.wait_same(TIMELINE, selected, "Ctrl+Z to bring back the progression as it was",
                  tolerance=40)

    # E opens the explorer over the page on the selected step; Escape closes it.
    app.key("e")
    app.wait_change(PAGE_AREA, page, "E to open the chord explorer", minimum=20000)
    app.wait_stable(PAGE_AREA)
    app.screenshot("explorer")
    app.key("Escape")
    app.wait_same(PAGE_AREA, page, "Escape to close the chord explorer", tolerance=200)


def ollama_settings():
    return {"provider": "ollama", "composeMode": "ai", "models": {"ollama": "test-model"}}


def case_streaming(app_factory):
    server = ModelServer("stream")
    app = app_factory(ollama_settings(), {"LUMVEY_OLLAMA_URL": server.url,
                                          "LUMVEY_HTTP_DEBUG": "1"},
                      screen="1600x1600x24")
    try:
        app.start()
        app.make_tall()
        rows = TALL_TIMELINE_TOP_ROWS
        empty = app.wait_stable(rows)

        ask(app, PROMPT)
        app.wait_for(server.request_seen.is_set, "the request to reach the server")
        # The built-in preview take shows first, while the model is asked.
        app.wait_change(rows, empty, "the preview take")
        shown = app.wait_stable(rows)
        for count in (1, 2, 3):
            status = app.grab(TALL_STATUS_LINE)
            server.release()
            app.wait_change(rows, shown, "provisional take %d on the timeline" % count)
            app.wait_change(TALL_STATUS_LINE, status, "the status of provisional take %d" % count,
                            minimum=10)
            shown = app.wait_stable(rows)
            app.screenshot("provisional-%d" % count)
        status = app.grab(TALL_STATUS_LINE)
        server.release()
        app.wait_change(TALL_STATUS_LINE, status, "the final take's status", minimum=10)
        app.wait_change(rows, shown, "the final take on the timeline")
        app.wait_stable(TIMELINE)
        app.screenshot("final")

        # A new request, cancelled with Escape while the stream has only begun. The field
        # holds text, so Generate is lit throughout.
        requests = server.requests
        app.click(PROMPT_FIELD_CENTRE)
        app.key("a", "Control_L")
        app.type_text("dark trap in f minor")
        app.click(centre(GENERATE_BUTTON))
        app.wait_for(lambda: server.requests > requests, "the second request")
        asking = app.wait_stable(TALL_STATUS_LINE)
        server.release()  # the first chord only; the stream then waits
        app.wait_change(TALL_STATUS_LINE, asking, "the second stream's first take", minimum=10)
        # The promise is that the stop reaches the connection within the limit once the app has
        # taken the key. How soon a busy machine lets the app read the key is not the app's to
        # keep, so the time is the app's own, from its stop to the request's end (its network
        # log notes it); the server sees the connection closed, and the times from the key
        # press to that and to the status line clearing at the app's next paint are reported.
        pressed = app.press("Escape")
        app.release("Escape")
        app.wait_for(server.closed_by_client.is_set, "the cancelled request to hang up")
        hung_up_ms = (server.closed_at - pressed) * 1000
        app.wait_for(lambda: app.stop_time_ms() is not None, "the app's note of the stop")
        stopped_ms = app.stop_time_ms()
        app.wait_for(lambda: ink(app.grab(TALL_STATUS_LINE)) == 0, "the status line to clear")
        cleared_ms = (time.monotonic() - pressed) * 1000
        print("cancel: request ended %.1f ms after the app's stop; from the key press the server "
              "saw it closed after %.0f ms, the status cleared after %.0f ms"
              % (stopped_ms, hung_up_ms, cleared_ms))
        if stopped_ms > CANCEL_LIMIT_MS:
            fail("the request ended %.1f ms after Escape stopped it (limit %d ms)"
                 % (stopped_ms, CANCEL_LIMIT_MS))
    finally:
        server.stop()
        app.finish()


def case_close(app_factory):
    server = ModelServer("silent")
    app = app_factory(ollama_settings(), {"LUMVEY_OLLAMA_URL": server.url})
    try:
        app.start()
        ask(app, PROMPT)
        app.wait_for(server.request_seen.is_set, "the request to reach the server")
        seconds = app.close(EXIT_LIMIT_S)
        print("closed while a request waited: exit after %.0f ms" % (seconds * 1000))
    finally:
        server.stop()
        app.finish()
