"""The app check's hand on the app: starts it on a private X server with a home folder of its own,
presses keys and buttons through XTEST as a hand does, waits for what its window shows, and closes
it; and the gestures several cases share (asking for a progression, picking an options menu
item)."""

import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

import check_app_window as appwin  # shares the X server and window helpers
from editor_layout import (GENERATE_BUTTON, MIDI_ONLY_PAGE_SHIFT, OPTIONS_MENU_FIRST_ITEM,
                           PAGE_AREA, PAGE_TOP, PROMPT_FIELD_CENTRE, TALL_EDITOR_HEIGHT, TIMELINE,
                           TIMELINE_STEPS, TRANSPORT_TOP)
from pixels import changed_pixels, ink


DEADLINE_S = 20        # for anything the app does in answer to a gesture
START_DEADLINE_S = 90  # for the window's first frame on a loaded machine
GESTURE_PAUSE_S = 0.03  # between a key's or button's press and release, and after it
# A dragging hand: the pointer goes a pixel or two from one motion event to the next, as often as
# a mouse reports its movement (about 125 times a second), and resting at the end it still sends
# a few events, its tremor moving it a pixel up or down.
DRAG_STEP_PX = 2
MOTION_INTERVAL_S = 0.008
RESTING_EVENTS = 6

PROMPT = "dreamy lofi in d minor with 4 chords"
STOP_NOTE = re.compile(r"Stopped: the request ended ([0-9]+(?:\.[0-9]+)?) ms after the stop")


class Skip(Exception):
    pass


def fail(message):
    appwin.fail(message)


class App:
    def __init__(self, executable, name, screenshots, settings=None, environment=None,
                 screen="1600x1000x24"):
        self.executable = executable
        self.name = name
        self.screenshots = screenshots
        self.home = tempfile.mkdtemp(prefix="lumvey-e2e-home-")
        self.server, self.display_name = appwin.start_server(screen)
        self.process = None
        self.jack = None
        self.extra_environment = dict(environment or {})
        config = os.path.join(self.home, ".config", "Lumvey")
        os.makedirs(config)
        os.makedirs(os.path.join(self.home, "Music"))
        if settings is not None:
            with open(os.path.join(config, "config.json"), "w") as out:
                json.dump(settings, out)
        self.page_shift = MIDI_ONLY_PAGE_SHIFT if name == "Lumvey MIDI" else 0
        self.dpy = display.Display(self.display_name)
        for atom in appwin.WINDOW_MANAGER_ATOMS:
            self.dpy.intern_atom(atom)

    def use_jack(self):
        """Starts a private JACK server on a dummy device and makes the app choose it."""
        jackd = shutil.which("jackd")
        if jackd is None:
            raise Skip("jackd is not installed")
        server_name = "lumvey-e2e-%d" % os.getpid()
        self.extra_environment["JACK_DEFAULT_SERVER"] = server_name
        self.jack = subprocess.Popen([jackd, "-n", server_name, "-d", "dummy", "-r", "48000",
                                      "-p", "512"],
                                     env=dict(os.environ, JACK_NO_START_SERVER="1"),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        jack_lsp = shutil.which("jack_lsp")
        if jack_lsp is None:
            raise Skip("jack_lsp is not installed")
        deadline = time.monotonic() + DEADLINE_S
        while True:
            if self.jack.poll() is not None:
                fail("jackd exited with status %d" % self.jack.returncode)
            probe = subprocess.run([jack_lsp], env=dict(os.environ, **self.extra_environment,
                                                        JACK_NO_START_SERVER="1"),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if probe.returncode == 0 and b"system:playback_1" in probe.stdout:
                break
            if time.monotonic() > deadline:
                fail("the JACK server did not come up")
            time.sleep(0.05)
        with open(os.path.join(self.home, ".config", self.name + ".settings"), "w") as out:
            out.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="audioSetup">'
                      '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" '
                      'audioDeviceRate="48000.0" audioDeviceBufferSize="512"/></VALUE>'
                      '</PROPERTIES>\n')

    def jack_clients(self):
        """The names of the clients that show ports on the JACK server, but for its own device."""
        listing = subprocess.run(["jack_lsp"], env=dict(os.environ, **self.extra_environment,
                                                        JACK_NO_START_SERVER="1"),
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return {line.split(":", 1)[0] for line in listing.stdout.split("\n") if ":" in line} - {
            "system"}

    def wait_for_jack_client(self):
        """Waits for the app's ports on the JACK server, and checks that they show under the app's
        own name, as a patchbay lists them."""
        self.wait_for(self.jack_clients, "the app to connect to the JACK server")
        clients = self.jack_clients()
        if clients != {self.name}:
            fail("the JACK server lists the app as %s, not as %r" % (sorted(clients), self.name))

    def start(self):
        environment = dict(os.environ, DISPLAY=self.display_name, HOME=self.home,
                           TMPDIR=self.home, JACK_NO_START_SERVER="1",
                           **self.extra_environment)
        started = time.monotonic()
        self.process = subprocess.Popen([self.executable], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = started + START_DEADLINE_S
        self.window = None
        while True:
            self.check_running()
            if time.monotonic() > deadline:
                fail("no painted editor within %d s" % START_DEADLINE_S)
            if self.window is None:
                self.window = appwin.find_app_window(self.dpy, self.process.pid)
            if self.window is not None:
                try:
                    self.origin = appwin.editor_origin(self.window)
                    if (min(self.origin) >= 0
                            and appwin.ink_pixels(self.dpy, self.window, self.origin,
                                                  appwin.WORDMARK_BOX) > 20
                            and appwin.ink_pixels(self.dpy, self.window, self.origin,
                                                  appwin.TIMELINE_TEXT_BOX) > 20):
                        break
                except Exception:  # being mapped or resized
                    pass
            time.sleep(0.01)
        print("%s: editor painted %.0f ms after start" % (self.name,
                                                           (time.monotonic() - started) * 1000))

    def stop_time_ms(self):
        """The app's own time from a stop to its request's end, from the last such note in its
        network log (LUMVEY_HTTP_DEBUG=1); None before there is one."""
        try:
            with open(os.path.join(self.home, ".config", "Lumvey", "http-debug.log"),
                      encoding="utf-8", errors="replace") as log:
                notes = STOP_NOTE.findall(log.read())
        except OSError:
            return None
        return float(notes[-1]) if notes else None

    def check_running(self):
        if self.process.poll() is not None:
            fail("the app exited with status %d" % self.process.returncode)

    def make_tall(self):
        """Resizes the window so the editor is TALL_EDITOR_HEIGHT high, at the screen's corner."""
        geometry = self.window.get_geometry()
        chrome = geometry.height - appwin.EDITOR_HEIGHT
        self.window.configure(x=0, y=0, height=TALL_EDITOR_HEIGHT + chrome)
        self.dpy.sync()
        self.wait_for(lambda: self.window.get_geometry().height == TALL_EDITOR_HEIGHT + chrome,
                      "the window to grow")
        border = (geometry.width - appwin.EDITOR_WIDTH) // 2
        self.origin = (border, TALL_EDITOR_HEIGHT + chrome - TALL_EDITOR_HEIGHT - border)
        # The editor lays itself out again: the keyboard grows to its full height at the bottom.
        self.wait_stable(PAGE_AREA)

    # Pixels -----------------------------------------------------------------------------------

    def place(self, area):
        """An editor point (x, y) or rectangle (x, y, width, height) of the Lumvey layout, placed
        in this app's layout."""
        x, y = area[0], area[1]
        if self.page_shift and PAGE_TOP <= y < TRANSPORT_TOP:
            y += self.page_shift
            if len(area) == 4:
                return (x, y, area[2], min(area[3], TRANSPORT_TOP - y))
        return (x, y) + tuple(area[2:])

    def grab(self, rect):
        x, y, width, height = self.place(rect)
        return self.window.get_image(self.origin[0] + x, self.origin[1] + y, width, height,
                                     X.ZPixmap, 0xFFFFFFFF).data

    def wait_for(self, condition, what, timeout=DEADLINE_S, poll=0.01):
        deadline = time.monotonic() + timeout
        while True:
            self.check_running()
            try:
                if condition():
                    return
            except Exception:
                pass
            if time.monotonic() > deadline:
                self.screenshot("failed")
                fail("timed out waiting for " + what)
            time.sleep(poll)

    def wait_change(self, rect, reference, what, minimum=40, timeout=DEADLINE_S):
        self.wait_for(lambda: changed_pixels(self.grab(rect), reference) >= minimum, what,
                      timeout)

    def wait_same(self, rect, reference, what, tolerance=4, timeout=DEADLINE_S):
        self.wait_for(lambda: changed_pixels(self.grab(rect), reference) <= tolerance, what,
                      timeout)

    def wait_stable(self, rect, quiet=0.4, timeout=DEADLINE_S):
        """The rectangle's pixels once they stayed unchanged for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last, since = self.grab(rect), time.monotonic()
        while time.monotonic() - since < quiet:
            self.check_running()
            if time.monotonic() > deadline:
                self.screenshot("failed")
                fail("the picture did not settle")
            time.sleep(0.03)
            now = self.grab(rect)
            if changed_pixels(now, last) > 0:
                last, since = now, time.monotonic()
        return last

    def screenshot(self, label, window=None):
        path = os.path.join(self.screenshots, "%s-e2e-%s.png" % (self.name.replace(" ", ""),
                                                                  label))
        try:
            appwin.screenshot(self.dpy, window or self.window, path)
        except Exception:
            pass
        return path

    def other_window(self):
        """A window of the app other than its main one that is on screen (a menu or a dialog);
        None when there is none."""
        for window in self.dpy.screen().root.query_tree().children:
            try:
                if (window.id != self.window.id
                        and appwin.window_pid(self.dpy, window) == self.process.pid
                        and window.get_attributes().map_state == X.IsViewable):
                    return window
            except Exception:  # the window went away while we looked at it
                continue
        return None

    def painted(self, window):
        size = window.get_geometry()
        return appwin.ink_pixels(self.dpy, window, (0, 0), (0, 0, size.width, size.height)) > 1000

    def click_options(self):
        """Clicks the standalone window's options button, at the left of its title bar (the
        framework places it at 8, 6 in the window, 60 wide, 8 less high than the title bar)."""
        border, top = self.origin
        title_bar = top - border
        self.click((8 + 30, 6 + (title_bar - 8) // 2), window=self.window)

    # Input ------------------------------------------------------------------------------------

    def keycode(self, name):
        return self.dpy.keysym_to_keycode(XK.string_to_keysym(name))

    def key(self, name, *modifiers):
        """Presses and releases a key (an X keysym name) with modifiers held."""
        held = [self.keycode(m) for m in modifiers]
        for code in held:
            xtest.fake_input(self.dpy, X.KeyPress, code)
        self.press(name)
        self.pause()
        self.release(name)
        for code in reversed(held):
            xtest.fake_input(self.dpy, X.KeyRelease, code)
        self.pause()

    def press(self, name):
        """Presses a key and returns the moment the X server has the press."""
        xtest.fake_input(self.dpy, X.KeyPress, self.keycode(name))
        self.dpy.sync()
        return time.monotonic()

    def release(self, name):
        xtest.fake_input(self.dpy, X.KeyRelease, self.keycode(name))
        self.dpy.sync()

    def type_text(self, text):
        names = {" ": "space", ",": "comma", "-": "minus", ".": "period"}
        for character in text:
            self.key(names.get(character, character))

    def click(self, point, window=None, anchor=(0, 0)):
        """Clicks a point of the editor, or of another window of the app relative to a corner
        of it (anchor: the corner's offset from the window's top left)."""
        self.button_down(point, window, anchor)
        self.button_up()

    def move_pointer(self, point, window=None, anchor=(0, 0)):
        """Moves the pointer to an editor point, or to a point of another window of the app
        relative to a corner of it, as click() places it; sends nothing else."""
        if window is None:
            point = self.place(point)
            window, anchor = self.window, self.origin
        geometry = window.get_geometry()
        xtest.fake_input(self.dpy, X.MotionNotify, x=geometry.x + anchor[0] + point[0],
                         y=geometry.y + anchor[1] + point[1])

    def button_down(self, point, window=None, anchor=(0, 0)):
        """Moves the pointer to a point as click() does and presses the button there."""
        self.move_pointer(point, window, anchor)
        self.pause()
        xtest.fake_input(self.dpy, X.ButtonPress, 1)
        self.pause()

    def button_up(self):
        xtest.fake_input(self.dpy, X.ButtonRelease, 1)
        self.pause()

    def drag(self, start, end, by_way_of=(), rest=RESTING_EVENTS):
        """Presses at one editor point and drags to another as a hand does: the pointer goes a
        pixel or two at a time, through the points of `by_way_of` first when there are any, then
        rests at the end for `rest` more motion events (moved a pixel down and back, never
        along) before the button is released there."""
        self.button_down(start)
        at = start
        for point in list(by_way_of) + [end]:
            self.glide(at, point)
            at = point
        self.rest_at(end, rest)
        self.pause()
        self.button_up()

    def glide(self, start, end):
        """Moves the pointer in a straight line from one editor point to another as a dragging
        hand does, a pixel or two per motion event."""
        count = max(1, math.ceil(max(abs(end[0] - start[0]), abs(end[1] - start[1]))
                                 / DRAG_STEP_PX))
        for k in range(1, count + 1):
            self.motion((int(math.floor(start[0] + (end[0] - start[0]) * k / count + 0.5)),
                         int(math.floor(start[1] + (end[1] - start[1]) * k / count + 0.5))))

    def rest_at(self, point, events=RESTING_EVENTS):
        """A resting hand at an editor point: `events` motion events (rounded up to an even
        number), moved a pixel down and back, never along, and back at the point with the
        last."""
        for k in range(events + events % 2):
            self.motion((point[0], point[1] + (k + 1) % 2))

    def motion(self, point):
        """One motion event of a moving hand, to an editor point."""
        self.move_pointer(point)
        self.dpy.sync()
        time.sleep(MOTION_INTERVAL_S)

    def wheel_down(self, point, notches):
        """Turns the wheel towards the user over an editor point, a notch at a time."""
        self.move_pointer(point)
        self.pause()
        for _ in range(notches):
            xtest.fake_input(self.dpy, X.ButtonPress, 5)
            xtest.fake_input(self.dpy, X.ButtonRelease, 5)
            self.dpy.sync()
        self.pause()

    def pause(self):
        """Sends what is queued and waits as long as a fast hand does between two movements:
        events that reach the app at the very same moment are not what a keyboard or mouse makes."""
        self.dpy.sync()
        time.sleep(GESTURE_PAUSE_S)

    # Shutdown ---------------------------------------------------------------------------------

    def close(self, limit=DEADLINE_S):
        """Closes the window as a desktop does; the seconds until the process exited."""
        appwin.close_window(self.dpy, self.window)
        asked = time.monotonic()
        try:
            status = self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            fail("the app did not quit within %d s of the close request" % limit)
        if status != 0:
            fail("the app exited with status %d" % status)
        return time.monotonic() - asked

    def finish(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.jack is not None:
            self.jack.terminate()
            try:
                self.jack.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.jack.kill()
                self.jack.wait()
        self.dpy.close()
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def centre(rect):
    return (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


def builtin_settings():
    return {"provider": "local", "composeMode": "ai"}


def ask(app, prompt):
    """Types a prompt into the empty field and presses Generate."""
    dimmed = app.grab(GENERATE_BUTTON)  # an empty prompt leaves nothing to generate
    app.click(PROMPT_FIELD_CENTRE)
    app.type_text(prompt)
    # The field tells the bar of its text by a message of its own, so a busy app may still show
    # the button dimmed for a moment: click it once it lights up, as a user would.
    app.wait_change(GENERATE_BUTTON, dimmed, "Generate to light up")
    app.wait_stable(GENERATE_BUTTON, quiet=0.1)
    app.click(centre(GENERATE_BUTTON))


def generate(app, prompt=PROMPT):
    """Types a prompt and presses Generate; returns once a progression has settled on the
    timeline."""
    empty = app.wait_stable(TIMELINE)
    ask(app, prompt)
    app.wait_for(lambda: ink(app.grab(TIMELINE_STEPS)) > 2000 and
                 changed_pixels(app.grab(TIMELINE), empty) > 2000,
                 "a progression on the timeline")
    return app.wait_stable(TIMELINE)


def open_options_item(app, presses):
    """Opens the options menu and picks its item `presses` down from the first with the keys;
    returns the window that item opens. The press on the menu's first item gives the menu's window
    the desktop's focus, away from the editor's window, as the app does for any window clicked.
    (The menu watches the button by polling, and does not take every quick synthetic click: the
    button stays down while the keys pick the item.)"""
    app.click_options()
    app.wait_for(lambda: app.other_window() is not None, "the options menu")
    menu = app.other_window()
    app.wait_for(lambda: app.painted(menu), "the options menu to be painted")
    app.button_down(OPTIONS_MENU_FIRST_ITEM, window=menu)
    app.wait_for(lambda: app.dpy.get_input_focus().focus == menu, "the menu to take the focus")
    app.key("Up")
    app.key("Down")
    for _ in range(presses):
        app.key("Down")
    app.key("Return")
    app.wait_for(lambda: app.other_window() not in (None, menu), "the window of the menu item")
    app.button_up()
    return app.other_window()


def window_settings_file(app, kind=""):
    """The app's own window settings file, "<app>.settings" in ~/.config, or its kept copy."""
    return os.path.join(app.home, ".config", app.name + kind + ".settings")
