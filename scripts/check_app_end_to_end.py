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

The app is "Lumvey" or "Lumvey MIDI" (the MIDI-only build has no sound to play, and asks models
through the same code, so it runs focus, options, field-after-dialog, generate, clear-prompt, edit-keys,
export, sound-server, hostile-settings and load-pipe).

What the app shows is read from its window's pixels, in editor rectangles of the layout
(ui/EditorLayout.cpp) at the default size, plus the files the app writes. Keys and clicks go
through the X server's XTEST extension, as a keyboard and mouse would, with a short hold and pause
as a hand makes; a drag moves the pointer a pixel or two per motion event and rests before the
release. Every wait is for a condition, with a generous deadline.
"""

import base64
import json
import math
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_app_window as appwin  # noqa: E402  (shares the X server and window helpers)
import timeline_picture as picture  # noqa: E402

DEADLINE_S = 20        # for anything the app does in answer to a gesture
START_DEADLINE_S = 90  # for the window's first frame on a loaded machine
CANCEL_LIMIT_MS = 100
GESTURE_PAUSE_S = 0.03  # between a key's or button's press and release, and after it
# A dragging hand: the pointer goes a pixel or two from one motion event to the next, as often as
# a mouse reports its movement (about 125 times a second), and resting at the end it still sends
# a few events, its tremor moving it a pixel up or down.
DRAG_STEP_PX = 2
MOTION_INTERVAL_S = 0.008
RESTING_EVENTS = 6
EXIT_LIMIT_S = 3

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
NESTED_ELEMENTS = 50000  # in the hostile window settings file: about 350 KB
ZOOM_IN_BUTTON = (970, 348)  # the timeline's "+"
TIMELINE_BAND_Y = 419  # a row of the timeline's band, clear of a selected block's buttons
MOST_STEPS_A_STATE_HOLDS = 99967
LONG_PROGRESSION_STEPS = MOST_STEPS_A_STATE_HOLDS - 1

# The MIDI-only build ("Lumvey MIDI") shows a routing hint under the header, which moves the
# compose page's rows down; the transport bar stays at the bottom.
PAGE_TOP, TRANSPORT_TOP = 52, 620
MIDI_ONLY_PAGE_SHIFT = 34

# The streaming case makes the editor as tall as it may be: the generation overlay's animation
# then stays below the top rows of the timeline, where the provisional takes are seen.
TALL_EDITOR_HEIGHT = 1400
TALL_TIMELINE_TOP_ROWS = (16, 338, 900, 80)
TALL_STATUS_LINE = STATUS_LINE

PROMPT = "dreamy lofi in d minor with 4 chords"
STOP_NOTE = re.compile(r"Stopped: the request ended ([0-9]+(?:\.[0-9]+)?) ms after the stop")


class Skip(Exception):
    pass


def fail(message):
    appwin.fail(message)


# --- pixels --------------------------------------------------------------------------------

def changed_pixels(a, b):
    """How many pixels of two captures of one rectangle differ clearly."""
    if a is None or b is None or len(a) != len(b):
        return 1 << 30
    count = 0
    for i in range(0, len(a), 4):
        if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 48:
            count += 1
    return count


def ink(capture):
    """How many pixels differ clearly from the capture's most common colour."""
    pixels = struct.unpack("<%dI" % (len(capture) // 4), capture)
    counts = {}
    for p in pixels:
        counts[p & 0xFFFFFF] = counts.get(p & 0xFFFFFF, 0) + 1
    background = max(counts, key=counts.get)

    def far(p):
        return sum(abs(((p >> s) & 0xFF) - ((background >> s) & 0xFF)) for s in (0, 8, 16)) > 120

    return sum(1 for p in pixels if far(p & 0xFFFFFF))


# --- the loopback model server -------------------------------------------------------------

class ModelServer:
    """An OpenAI-compatible chat server on 127.0.0.1, as a local Ollama serves it.

    mode "stream": answers each chat request with a stream of three chords; before each chord and
    before the end it waits for the check's go-ahead (release()), so the check decides when the
    next piece arrives. mode "silent": takes the request and never answers."""

    ANSWER_HEAD = ('{"key":"D","mode":"minor","bpm":84,"timeSignature":"4/4",'
                   '"analysis":"i iv v","description":"Three chords.","chords":[')
    CHORDS = [
        '{"symbol":"Dm","degree":"i","startBeat":0,"beats":4}',
        ',{"symbol":"Gm","degree":"iv","startBeat":4,"beats":4}',
        ',{"symbol":"A7","degree":"V7","startBeat":8,"beats":8}',
    ]
    ANSWER_TAIL = "]}"

    def __init__(self, mode):
        self.mode = mode
        self.requests = 0
        self.request_seen = threading.Event()
        self.closed_by_client = threading.Event()
        self.closed_at = None
        self.go = threading.Semaphore(0)
        self.stopping = threading.Event()
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                body = json.dumps({"object": "list", "data": [{"id": "test-model"}]}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                server.requests += 1
                server.request_seen.set()
                if server.mode == "silent":
                    server.wait_for_client_close(self.connection, None)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.end_headers()
                pieces = [server.ANSWER_HEAD + server.CHORDS[0]] + server.CHORDS[1:] + \
                    [server.ANSWER_TAIL]
                for piece in pieces:
                    if not server.wait_for_client_close(self.connection, server.go):
                        return
                    self.send_event({"choices": [{"index": 0, "delta": {"content": piece}}]})
                self.send_event({"choices": [{"index": 0, "delta": {},
                                              "finish_reason": "stop"}]})
                self.wfile.write(b"data: [DONE]\n\n")
                self.wfile.flush()

            def send_event(self, payload):
                self.wfile.write(b"data: " + json.dumps(payload).encode() + b"\n\n")
                self.wfile.flush()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def wait_for_client_close(self, connection, gate):
        """Waits for the gate (or forever without one); False when the client hung up first."""
        while not self.stopping.is_set():
            if gate is not None and gate.acquire(timeout=0.002):
                return True
            readable, _, _ = select.select([connection], [], [], 0 if gate else 0.002)
            if readable:
                try:
                    data = connection.recv(1, socket.MSG_PEEK)
                except OSError:
                    data = b""
                if not data:
                    self.closed_at = time.monotonic()
                    self.closed_by_client.set()
                    return False
        return False

    def release(self):
        self.go.release()

    def stop(self):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()


# --- the app under test --------------------------------------------------------------------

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
            count = max(1, math.ceil(max(abs(point[0] - at[0]), abs(point[1] - at[1]))
                                     / DRAG_STEP_PX))
            for k in range(1, count + 1):
                self.motion((int(math.floor(at[0] + (point[0] - at[0]) * k / count + 0.5)),
                             int(math.floor(at[1] + (point[1] - at[1]) * k / count + 0.5))))
            at = point
        for k in range(rest + rest % 2):  # back at the end with the last of them
            self.motion((end[0], end[1] + (k + 1) % 2))
        self.pause()
        self.button_up()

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


# --- cases ---------------------------------------------------------------------------------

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


def write_state(path, steps, beats=1):
    """A saved state as the standalone window's "Save current state..." writes one: the framework's
    XML-in-binary block around the parameter tree's document, whose "LumveyState" child holds the
    progression, here chords one after another going round I vi7 IV V7 in C: `steps` chords of
    `beats` beats each, or, where `steps` is a list, a chord of each length in beats it gives.
    Returns the steps as the app holds them."""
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
        start += duration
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


def start_with_state(app, steps, beats=1):
    """Starts the app and loads a state of the chords write_state writes through "Load a saved
    state..."; returns the steps it holds."""
    documents = os.path.join(app.home, "Documents")
    os.makedirs(documents)
    model = write_state(os.path.join(documents, "timeline.state"), steps, beats)
    app.start()
    ready = app.wait_stable(STATUS_LINE)
    load_state(app, "timeline.state")
    app.wait_change(STATUS_LINE, ready, "the state to load", minimum=10)
    app.wait_for(lambda: app.other_window() is None, "the load dialog to close")
    return model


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


def band_columns(app, column, width):
    """The share of the timeline band's pixels in `width` columns from `column` on whose colour is
    clearly not the panel's (the panel shows in the band's right-hand margin)."""
    capture = app.grab((TIMELINE[0] + column, TIMELINE[1] + 56, width, 80))
    panel = app.grab((TIMELINE[0] + 940, TIMELINE[1] + 100, 1, 1))
    background = struct.unpack("<I", panel)[0] & 0xFFFFFF
    pixels = struct.unpack("<%dI" % (len(capture) // 4), capture)

    def differs(p):
        return sum(abs(((p >> s) & 0xFF) - ((background >> s) & 0xFF)) for s in (0, 8, 16)) > 24

    return sum(1 for p in pixels if differs(p & 0xFFFFFF)) / len(pixels)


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
