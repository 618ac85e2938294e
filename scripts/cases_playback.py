"""The app check's cases of sound, on a private JACK server with a dummy device: playback,
sound-server."""

from app_driver import generate
from editor_layout import PLAY_BUTTON, TIMELINE


def case_playback(app):
    app.use_jack()
    app.start()
    app.wait_for_jack_client()
    generate(app)
    idle_play = app.wait_stable(PLAY_BUTTON)
    still = app.wait_stable(TIMELINE)

    app.key("space")
    app.wait_change(PLAY_BUTTON, idle_play, "Space to start playing")
    # The playhead moves: the timeline keeps changing while the transport runs.
    first = app.grab(TIMELINE)
    app.wait_change(TIMELINE, first, "the playhead to move", minimum=4)
    second = app.grab(TIMELINE)
    app.wait_change(TIMELINE, second, "the playhead to move on", minimum=4)
    app.screenshot("playing")

    app.key("space")
    app.wait_same(PLAY_BUTTON, idle_play, "Space to stop")
    app.wait_same(TIMELINE, still, "the playhead to go back to the start", tolerance=40)


def case_sound_server(app):
    app.use_jack()
    app.start()
    app.wait_for_jack_client()
