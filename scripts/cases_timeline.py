"""The app check's cases of the timeline: long-progression, timeline-sizes, timeline-drags,
timeline-scrolled-away, timeline-held-edit. Each starts from a saved state and works out from the
timeline's picture (timeline_picture.py) where a gesture lands and what it must do, and reads back
what it did from the state the app saved at its close."""

import math
import os
import time

import timeline_picture as picture
from app_driver import RESTING_EVENTS, builtin_settings, centre, fail
from cases_files import expect_saved, load_state, start_with_state, write_state
from editor_layout import (PLAY_BUTTON, STATUS_LINE, TIMELINE, TIMELINE_BAND_Y, TIMELINE_STEPS,
                           ZOOM_IN_BUTTON)
from pixels import band_columns, changed_pixels, ink


MOST_STEPS_A_STATE_HOLDS = 99967
LONG_PROGRESSION_STEPS = MOST_STEPS_A_STATE_HOLDS - 1


def timeline_point(column):
    """The editor point of a pixel column of the timeline, on a row of its band."""
    return (TIMELINE[0] + column, TIMELINE_BAND_Y)


def find_column(view, wanted, start=450):
    """(step, column): the first pixel column of the timeline's band, from `start` on to the right,
    then from the left, where the block drawn passes wanted(step, column), clear of block edges."""
    right = picture.CONTENT_LEFT + picture.CONTENT_WIDTH
    for column in list(range(start, right)) + list(range(picture.CONTENT_LEFT, start)):
        i = view.block_at(column)
        if i is not None and view.clear_of_edges(column) and wanted(i, column):
            return i, column
    return None


def case_long_progression(app_factory):
    timings = {}
    for steps in (32, LONG_PROGRESSION_STEPS):
        app = app_factory(builtin_settings(), {})
        try:
            app.use_jack()
            documents = os.path.join(app.home, "Documents")
            os.makedirs(documents)
            model = write_state(os.path.join(documents, "long.state"), steps)
            app.start()
            app.wait_for_jack_client()
            ready = app.wait_stable(STATUS_LINE)
            taken = timings.setdefault(steps, {})

            def answered(action, started, rect, reference, minimum=40):
                app.wait_change(rect, reference, action, minimum=minimum)
                taken[action] = (time.monotonic() - started) * 1000
                return app.wait_stable(rect)

            # Restored: the status line says so.
            answered("load", load_state(app, "long.state"), STATUS_LINE, ready)
            app.wait_for(lambda: app.other_window() is None, "the load dialog to close")
            shown = app.wait_stable(TIMELINE)
            if ink(app.grab(TIMELINE_STEPS)) < 2000:
                fail("the loaded progression does not show on the timeline")
            app.screenshot("long-progression-%d" % steps)

            # The click takes the block drawn where it lands, where thousands lie over one another.
            view = picture.Picture(model)
            chosen, column = find_column(view, lambda i, c: True, start=458)
            clicked = time.monotonic()
            app.click(timeline_point(column))
            selected = answered("click a block", clicked, TIMELINE, shown, minimum=10)

            # A sweep over the timeline, then a click on Play: Play answers only once every move
            # of the sweep has been handled.
            idle_play = app.wait_stable(PLAY_BUTTON)
            swept = time.monotonic()
            for x in range(TIMELINE_STEPS[0], TIMELINE_STEPS[0] + TIMELINE_STEPS[2], 18):
                app.move_pointer((x, TIMELINE_STEPS[1] + 40))
                app.dpy.sync()
            app.click(centre(PLAY_BUTTON))
            answered("pointer sweep, then Play", swept, PLAY_BUTTON, idle_play)
            app.wait_change(TIMELINE, app.grab(TIMELINE), "the playhead to move", minimum=4)
            app.click(centre(PLAY_BUTTON))
            app.wait_same(PLAY_BUTTON, idle_play, "a second click to stop")
            selected = app.wait_stable(TIMELINE)

            # Ctrl+D twice: at the longest the second duplicate is refused, which the status line
            # says; with 32 chords both show on the timeline.
            status = app.wait_stable(STATUS_LINE)
            duplicated = time.monotonic()
            app.key("d", "Control_L")
            app.key("d", "Control_L")
            app.wait_for(lambda: changed_pixels(app.grab(STATUS_LINE), status) >= 40
                         or changed_pixels(app.grab(TIMELINE), selected) >= 40,
                         "Ctrl+D to answer")
            taken["Ctrl+D twice"] = (time.monotonic() - duplicated) * 1000
            # A copy behind the chord clicked, and one behind that copy, but where the state would
            # hold more steps than it may.
            model = picture.duplicated(model, chosen)
            if len(model) < MOST_STEPS_A_STATE_HOLDS:
                model = picture.duplicated(model, chosen + 1)
            app.screenshot("long-progression-duplicated-%d" % steps)
            before_zoom = app.wait_stable(TIMELINE)

            zoomed = time.monotonic()
            app.click(ZOOM_IN_BUTTON)
            app.click(ZOOM_IN_BUTTON)
            in_view = answered("zoom in twice", zoomed, TIMELINE, before_zoom)
            scrolled = time.monotonic()
            app.wheel_down(centre(TIMELINE_STEPS), 1)
            answered("scroll", scrolled, TIMELINE, in_view)
            app.screenshot("long-progression-scrolled-%d" % steps)

            # Back to the whole progression (Ctrl+0), a block drawn there dragged 20 px along: the
            # chord under the pointer goes where the drag puts it, as the picture measures it.
            fitted = app.wait_stable(TIMELINE)
            app.key("0", "Control_L")
            app.wait_change(TIMELINE, fitted, "Ctrl+0 to fit the progression")
            fitted = app.wait_stable(TIMELINE)
            view = picture.Picture(model)
            held, column = find_column(view, lambda i, c: not view.on_handle(i, c), start=300)
            start = view.moved_ticks(held, column, column + 20)
            dragged = time.monotonic()
            app.drag(timeline_point(column), timeline_point(column + 20))
            answered("drag a block along", dragged, TIMELINE, fitted)
            model = picture.moved(model, held, start)
            app.close()
            expect_saved(app, model, "%d chords after a click, Ctrl+D and a drag" % steps)
            print("%d chords: the click took step %d, the drag moved step %d to tick %d"
                  % (steps, chosen, held, start))
        finally:
            app.finish()
    for action in timings[32]:
        print("%-26s %8.0f ms with 32 chords, %8.0f ms with %d"
              % (action, timings[32][action], timings[LONG_PROGRESSION_STEPS][action],
                 LONG_PROGRESSION_STEPS))


# Chords, beats each, and how far the resize drags a handle: to the left, which shortens a chord
# by the beats dragged, a snap unit at least; to the right, past the end, a chord one snap unit
# long already (zoomed in all the way, 4 beats measure 27 px at 300 chords, 31 px at 16).
TIMELINE_SIZES = [(300, 4, 30), (16, 64, -30), (2731, 64, -12), (10923, 16, -12)]


def case_timeline_sizes(app_factory):
    for steps, beats, stretch in TIMELINE_SIZES:
        name = "%d chords of %d beats" % (steps, beats)
        app = app_factory(builtin_settings(), {})
        try:
            model = start_with_state(app, steps, beats)
            shown = app.wait_stable(TIMELINE)

            # A click takes the chord drawn where it lands (where blocks lie over one another, the
            # one drawn last): Delete removes that one and leaves its place free.
            view = picture.Picture(model)
            clicked, column = find_column(view, lambda i, c: True, start=300)
            app.click(timeline_point(column))
            app.wait_change(TIMELINE, shown, "the click to select a chord", minimum=10)
            selected = app.wait_stable(TIMELINE)
            app.key("Delete")
            app.wait_change(TIMELINE, selected, "Delete to remove the chord")
            gap = model[clicked].start / picture.TICKS_PER_BEAT
            model = picture.deleted(model, clicked)
            before = app.wait_stable(TIMELINE)

            # A chord drawn further right, dragged back to a pixel or two short of that place: the
            # chord before the place pushes it in, as the picture measures the drag.
            view = picture.Picture(model)
            held, column = find_column(
                view, lambda i, c: i > clicked and c > view.x(gap) + 30 and not view.on_handle(i, c),
                start=450)
            to = int(math.floor(view.x(gap))) - 2
            start = view.moved_ticks(held, column, to)
            app.drag(timeline_point(column), timeline_point(to))
            app.wait_change(TIMELINE, before, "the move to show", minimum=10)
            model = picture.moved(model, held, start)
            print("%s: the click took step %d; the move put step %d at tick %d"
                  % (name, clicked, held, start))
            whole = app.wait_stable(TIMELINE)

            # Zoomed in all the way and scrolled right as far as it goes, the last chord reaches
            # the right-hand edge: the band's last columns show it, not empty bars.
            for _ in range(picture.DEEPEST_ZOOM):
                app.click(ZOOM_IN_BUTTON)
            app.wait_change(TIMELINE, whole, "zooming in")
            app.wait_stable(TIMELINE)
            app.wheel_down(centre(TIMELINE_STEPS), 400)
            app.wait_stable(TIMELINE)
            app.screenshot("timeline-sizes-%d-scrolled" % steps)
            edge = band_columns(app, picture.CONTENT_LEFT + picture.CONTENT_WIDTH - 14, 12)
            if edge < 0.8:
                fail("%s: scrolled right, only %.0f %% of the band's last columns show a chord"
                     % (name, edge * 100))
            view = picture.Picture(model, picture.DEEPEST_ZOOM).scrolled_to_end()

            # A resize from a handle drawn there (the last chord's, when it shows), by the
            # pixels the table gives; then the last chord, or one drawn near the end, moved 20 px
            # to the right (refused where that would start it past the latest start a chord may
            # have).
            last = len(model) - 1
            handle = (find_column(view, lambda i, c: i == last and view.on_handle(i, c))
                      or find_column(view, view.on_handle))
            if handle is None:
                print("%s: no handle shows, each lies under the next block" % name)
            else:
                resized, column = handle
                length = view.resized_ticks(resized, column, column + stretch)
                if length == model[resized].duration:
                    fail("%s: a resize of step %d by %d px leaves its length as it is"
                         % (name, resized, stretch))
                app.drag(timeline_point(column), timeline_point(column + stretch))
                app.wait_stable(TIMELINE)
                model = picture.resized(model, resized, length)
                view = view.showing(model)
                print("%s: the resize gave step %d %d ticks" % (name, resized, length))
            held, column = (
                find_column(view, lambda i, c: i == len(model) - 1 and not view.on_handle(i, c))
                or find_column(view, lambda i, c: not view.on_handle(i, c)))
            start = view.moved_ticks(held, column, column + 20)
            app.drag(timeline_point(column), timeline_point(column + 20))
            app.wait_stable(TIMELINE)
            app.screenshot("timeline-sizes-%d-dragged" % steps)
            model = picture.moved(model, held, start)
            print("%s: the move of step %d asked for tick %d" % (name, held, start))
            app.close()
            expect_saved(app, model, name)
        finally:
            app.finish()


def in_timeline(rect):
    """The editor rectangle of a rectangle (x, y, width, height) in the timeline's coordinates,
    to whole pixels."""
    x, y, width, height = (int(math.floor(v)) for v in rect)
    return (TIMELINE[0] + x, TIMELINE[1] + y, width, height)


def drag_on_timeline(app, view, model, i, press, release, by_way_of=(), rest=RESTING_EVENTS):
    """Drags block i as a hand does along the band's row, from one pixel column to another (by
    way of others), from its handle a resize, else a move; returns the steps it must leave, as
    the picture of the press measures the release, and the picture then showing them."""
    if view.block_at(press) != i or not view.clear_of_edges(press):
        fail("column %d does not show block %d clear of its edges" % (press, i))
    before = app.wait_stable(TIMELINE)
    app.drag(timeline_point(press), timeline_point(release),
             [timeline_point(column) for column in by_way_of], rest)
    app.wait_change(TIMELINE, before, "the drag of block %d to show" % i, minimum=10)
    app.wait_stable(TIMELINE)
    if view.on_handle(i, press):
        model = picture.resized(model, i, view.resized_ticks(i, press, release))
    else:
        model = picture.moved(model, i, view.moved_ticks(i, press, release))
    print("block %d dragged from column %d to %d: start %g, %g beats"
          % (i, press, release, model[i].start / picture.TICKS_PER_BEAT,
             model[i].duration / picture.TICKS_PER_BEAT))
    return model, view.showing(model)


# Eight bars of 4/4: six chords of a bar, the last of two.
EIGHT_BARS_OF_SEVEN_CHORDS = [4] * 6 + [8]
FAR_RIGHT_COLUMN = 980  # of the timeline: past the band's right-hand edge, inside the window


def case_timeline_drags(app_factory):
    """The last chord of eight bars, fitted, dragged past the progression's end and back as a hand
    drags it: each drag is read at the picture of its press, so the chord lands where that
    picture measures the release, however many pointer events arrived on the way."""
    app = app_factory(builtin_settings(), {})
    try:
        model = start_with_state(app, EIGHT_BARS_OF_SEVEN_CHORDS)
        view = picture.Picture(model)
        last = len(model) - 1

        # Taken hold of at its middle, dragged 60 px right past the end a pixel or two at a
        # time, wiggled a few px back and forth there and rested on for 20 events: it moves
        # by the two beats those 60 px measure at the press, not further with every event.
        left, width = view.block(last)
        press = int(left + width / 2)
        release = press + 60
        model, view = drag_on_timeline(app, view, model, last, press, release,
                                       (release, release + 4, release - 3, release + 2), 20)

        # Taken hold of 12 px inside its handle, not at its edge, dragged 60 px left: its end
        # keeps its distance from the pointer, so it loses the beats those 60 px measure.
        left, width = view.block(last)
        press = int(picture.f32(left + width)) - 12
        if not view.on_handle(last, press):
            fail("column %d is not on the last chord's handle" % press)
        model, view = drag_on_timeline(app, view, model, last, press, press - 60)

        # Taken hold of at its middle again and dragged far past the band's right-hand edge,
        # held there for 40 events: it goes where that column measures at the press.
        left, width = view.block(last)
        model, view = drag_on_timeline(app, view, model, last, int(left + width / 2),
                                       FAR_RIGHT_COLUMN, rest=40)
        app.screenshot("timeline-drags")
        app.close()
        expect_saved(app, model, "eight bars with the last chord dragged")
    finally:
        app.finish()


def case_timeline_scrolled_away(app_factory):
    """A selected chord scrolled out of view takes its buttons with it: a click where its Delete
    button was selects the chord drawn there instead and deletes nothing."""
    app = app_factory(builtin_settings(), {})
    try:
        model = start_with_state(app, 300, 4)
        view = picture.Picture(model)

        # A click selects the first chord: its buttons show on a floating panel.
        panel, buttons = view.floating_panel(0)
        unselected = app.wait_stable(in_timeline(panel))
        _, column = find_column(view, lambda i, c: i == 0, start=picture.CONTENT_LEFT)
        app.click(timeline_point(column))
        app.wait_change(in_timeline(panel), unselected, "the first chord's buttons to show",
                        minimum=1000)
        with_panel = app.wait_stable(in_timeline(panel))
        selected = app.wait_stable(TIMELINE)
        app.screenshot("timeline-scrolled-away-selected")

        # Zoomed in all the way, each step keeping the centre: the first chord lies far left of
        # the view, and its panel is drawn no more.
        for _ in range(picture.DEEPEST_ZOOM):
            app.click(ZOOM_IN_BUTTON)
            view = view.zoomed_in()
        if view.floating_panel(0) is not None:
            fail("zoomed in, the first chord is still in view")
        app.wait_change(TIMELINE, selected, "zooming in")
        app.wait_stable(TIMELINE)
        app.screenshot("timeline-scrolled-away-zoomed")
        app.wait_change(in_timeline(panel), with_panel,
                        "the first chord's panel to go with it", minimum=1000)

        # A click where its Delete button was selects the chord drawn there, whose panel shows.
        delete = buttons["delete"]
        point = (int(delete[0] + delete[2] / 2), int(delete[1] + delete[3] / 2))
        drawn = view.block_at(point[0])
        if drawn is None or not view.clear_of_edges(point[0]):
            fail("no block is drawn clear of its edges where the Delete button was")
        editor_point = (TIMELINE[0] + point[0], TIMELINE[1] + point[1])
        drawn_panel = in_timeline(view.floating_panel(drawn)[0])
        app.move_pointer(editor_point)
        hovered = app.wait_stable(drawn_panel)
        app.click(editor_point)
        app.wait_change(drawn_panel, hovered, "the click to select chord %d, drawn there" % drawn,
                        minimum=1000)
        app.wait_stable(TIMELINE)
        app.screenshot("timeline-scrolled-away-clicked")
        app.close()
        expect_saved(app, model, "300 chords after a click where a Delete button was")
        print("the click where the first chord's Delete button was selected chord %d" % drawn)
    finally:
        app.finish()


# A chord held with the button, a key pressed while the hand holds on, and what that key makes of
# the progression: (the chord held, where the hand takes it, the key, the key's edit). Left trades
# the held chord with the one before it; Delete takes it away, so the next chord gets its index.
HELD_EDITS = [
    (1, "middle", "Delete", picture.deleted),
    (2, "middle", "Left", lambda steps, i: picture.swapped(steps, i, i - 1)),
    (1, "handle", "Delete", picture.deleted),
]
# Eight chords of two beats, one at the start of each bar: fitted, a beat measures 30 px, and a
# chord moved or resized by a few beats lands in the gap behind it.
HELD_EDIT_CHORDS, HELD_EDIT_BEATS, HELD_EDIT_EVERY = 8, 2, 4
# How far the hand has dragged when the key is pressed: past the 7 px a move waits for, and far
# enough to show (0.8 beat, a beat once snapped). Where it lets go: 5 1/3 beats from the press,
# so a release applied after the key would move or resize whichever chord it fell on.
HELD_EDIT_KEY_PX = 24
HELD_EDIT_RELEASE_PX = 160


def case_timeline_held_edit(app_factory):
    """A chord held with the button and dragged while a key edits the progression: once the
    progression has changed under the hand the release makes no edit, neither to the held chord
    nor to the one that has its index now, so the state saved at the close holds only what the
    key did."""
    for held, grip, key, edit in HELD_EDITS:
        gesture = "resize" if grip == "handle" else "move"
        name = "a %s of chord %d with %s pressed while it is held" % (gesture, held, key)
        label = "timeline-held-edit-%s-%s" % (gesture, key.lower())
        app = app_factory(builtin_settings(), {})
        try:
            model = start_with_state(app, HELD_EDIT_CHORDS, HELD_EDIT_BEATS, HELD_EDIT_EVERY)
            view = picture.Picture(model)
            left, width = view.block(held)
            if grip == "handle":
                press = int(picture.f32(left + width)) - 6
            else:
                press = int(left + width / 2)
            if (view.block_at(press) != held or not view.clear_of_edges(press)
                    or view.on_handle(held, press) != (grip == "handle")):
                fail("%s: column %d is not on chord %d's %s" % (name, press, held, grip))
            before = app.wait_stable(TIMELINE)

            # Taken hold of and dragged a pixel or two at a time until the drag shows.
            start, keyed, release = (timeline_point(press + px)
                                     for px in (0, HELD_EDIT_KEY_PX, HELD_EDIT_RELEASE_PX))
            app.button_down(start)
            app.glide(start, keyed)
            app.wait_change(TIMELINE, before, "%s: the drag to show" % name, minimum=10)
            dragging = app.wait_stable(TIMELINE)
            app.screenshot(label + "-held")

            # The key, with the button still down, reaches the editor and edits the progression.
            app.key(key)
            app.wait_change(TIMELINE, dragging, "%s: the key to reach the editor" % name)
            app.wait_stable(TIMELINE)
            app.screenshot(label + "-key")

            # Dragged on and let go.
            app.glide(keyed, release)
            app.rest_at(release)
            app.pause()
            app.button_up()
            app.wait_stable(TIMELINE)
            app.screenshot(label + "-released")
            app.close()
            expect_saved(app, edit(model, held), name)
            print("%s: the state holds the key's edit alone" % name)
        finally:
            app.finish()
