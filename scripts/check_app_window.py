#!/usr/bin/python3
"""Starts a Lumvey app on a private X server and checks that it opens its editor and quits cleanly.

    check_app_window.py <app executable> <window title> <screenshot.png>

The app runs with HOME in a fresh temporary folder and without any audio device or sound server.
The check waits for the app's top-level window and for the editor's first painted frame (the
wordmark in the header), and reports the start-up time from process start to that frame. It waits
until the header and the empty timeline's text are painted (a loaded machine may take a while to
finish the first paint), saves a screenshot, and checks the title and the editor's default size of
1000 x 720 below the window's title bar. Then it asks the window to
close the way a desktop does (a WM_DELETE_WINDOW client message) and expects the process to exit
with status 0 within 3 s.

A bare X server has no window manager, and JUCE only uses window-manager atoms that already exist
when it starts, so the atoms are created here first (and the server is told not to reset, which
would forget them).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, display, protocol


def read_window_manager_atoms():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support",
                        "window_manager_atoms.txt")
    with open(path) as listing:
        return [line.strip() for line in listing if line.strip() and not line.startswith("#")]


WINDOW_MANAGER_ATOMS = read_window_manager_atoms()

WINDOW_TIMEOUT_S = 90
PAINT_TIMEOUT_S = 30
EXIT_TIMEOUT_S = 3
EDITOR_WIDTH, EDITOR_HEIGHT = 1000, 720
# Editor areas (x, y, width, height): the wordmark box of the header and the middle of the empty
# timeline, where its text is centred (the MIDI-only build's timeline starts 34 px lower).
WORDMARK_BOX = (56, 8, 120, 28)
TIMELINE_TEXT_BOX = (208, 390, 584, 70)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_server(screen="1600x1000x24"):
    """A private Xvfb; returns (process, display name)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-noreset",
         "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            server.kill()
            fail("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def window_title(dpy, window):
    """WM_NAME, which JUCE sets as UTF8_STRING text."""
    name = window.get_full_property(dpy.intern_atom("WM_NAME"), X.AnyPropertyType)
    if name is None:
        return ""
    value = name.value
    return value.decode("utf-8") if isinstance(value, bytes) else str(value)


def window_pid(dpy, window):
    prop = window.get_full_property(dpy.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    return prop.value[0] if prop is not None and len(prop.value) > 0 else None


def find_app_window(dpy, pid):
    for window in dpy.screen().root.query_tree().children:
        try:
            if window_pid(dpy, window) != pid:
                continue
            attributes = window.get_attributes()
            geometry = window.get_geometry()
        except Exception:  # the window went away while we looked at it
            continue
        if attributes.map_state == X.IsViewable and geometry.width > 100 and geometry.height > 100:
            return window
    return None


def write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rgb_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def screenshot(dpy, window, path):
    """Saves the window's pixels as a PNG; returns the number of distinct colours."""
    geometry = window.get_geometry()
    width, height = geometry.width, geometry.height
    image = window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows, colours = [], set()
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        # 32-bit ZPixmap on a little-endian server: blue, green, red, padding.
        row = bytearray(width * 3)
        row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(bytes(row))
        if y % 8 == 0:
            colours.update(struct.unpack_from("<%dI" % width, line))
    write_png(path, width, height, rows)
    return width, height, len(colours)


def editor_origin(window):
    """Where the editor lies in the window: inside an even border, under the title bar."""
    geometry = window.get_geometry()
    border = (geometry.width - EDITOR_WIDTH) // 2
    return border, geometry.height - EDITOR_HEIGHT - border


def ink_pixels(dpy, window, origin, box):
    """How many pixels of an editor area differ clearly from the area's most common colour."""
    x, y, width, height = box
    image = window.get_image(origin[0] + x, origin[1] + y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    pixels = [struct.unpack_from("<I", data, row * stride + column * 4)[0] & 0xFFFFFF
              for row in range(height) for column in range(width)]
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)

    def far(pixel):
        return sum(abs(((pixel >> s) & 0xFF) - ((background >> s) & 0xFF)) for s in (0, 8, 16)) > 120

    return sum(1 for pixel in pixels if far(pixel))


def close_window(dpy, window):
    protocols = dpy.intern_atom("WM_PROTOCOLS")
    delete = dpy.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    dpy.flush()


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    app, title, screenshot_path = sys.argv[1:]
    server, display_name = start_server()
    home = tempfile.mkdtemp(prefix="lumvey-app-home-")
    app_process = None
    try:
        dpy = display.Display(display_name)
        for name in WINDOW_MANAGER_ATOMS:
            dpy.intern_atom(name)
        dpy.sync()

        environment = dict(os.environ, DISPLAY=display_name, HOME=home, TMPDIR=home,
                           JACK_NO_START_SERVER="1")
        started = time.monotonic()
        app_process = subprocess.Popen([app], env=environment)

        # The window, then the editor's first frame: the wordmark painted in the header. The
        # editor fills the window below the title bar, so its top is the height left over.
        deadline = started + WINDOW_TIMEOUT_S
        window, first_frame, origin = None, None, (0, 0)
        while first_frame is None:
            if app_process.poll() is not None:
                fail("the app exited with status %d before showing its editor"
                     % app_process.returncode)
            if time.monotonic() > deadline:
                fail("no painted editor within %d s" % WINDOW_TIMEOUT_S)
            if window is None:
                window = find_app_window(dpy, app_process.pid)
            if window is not None:
                try:
                    origin = editor_origin(window)
                    if min(origin) >= 0 and ink_pixels(dpy, window, origin, WORDMARK_BOX) > 20:
                        first_frame = time.monotonic()
                except Exception:  # the window is being mapped or resized
                    pass
            time.sleep(0.005)
        print("start-up: %.0f ms from process start to the first painted frame"
              % ((first_frame - started) * 1000.0))

        # The rest of the first paint may land later on a loaded machine: wait for it.
        painted_deadline = time.monotonic() + PAINT_TIMEOUT_S
        while True:
            try:
                origin = editor_origin(window)  # the window may still settle its size
                if (ink_pixels(dpy, window, origin, WORDMARK_BOX) >= 20
                        and ink_pixels(dpy, window, origin, TIMELINE_TEXT_BOX) >= 20):
                    break
            except Exception:  # the window is being resized
                pass
            if app_process.poll() is not None:
                fail("the app exited with status %d while painting" % app_process.returncode)
            if time.monotonic() > painted_deadline:
                break  # the checks below say what is missing
            time.sleep(0.02)

        width, height, colours = screenshot(dpy, window, screenshot_path)
        shown_title = window_title(dpy, window)
        print("window %r, %dx%d, %d colours, screenshot %s"
              % (shown_title, width, height, colours, screenshot_path))
        if shown_title != title:
            fail("the window is titled %r, expected %r" % (shown_title, title))
        border, top = origin
        if width != EDITOR_WIDTH + 2 * border or border > 8 or not 0 <= top - border <= 60:
            fail("the window is %dx%d, expected the %dx%d editor under a title bar"
                 % (width, height, EDITOR_WIDTH, EDITOR_HEIGHT))
        if colours < 3:
            fail("the window shows %d colours: nothing was painted" % colours)
        header_ink = ink_pixels(dpy, window, origin, WORDMARK_BOX)
        timeline_ink = ink_pixels(dpy, window, origin, TIMELINE_TEXT_BOX)
        if header_ink < 20:
            fail("the header's wordmark is not painted")
        if timeline_ink < 20:
            fail("the empty timeline's text is not painted")

        close_window(dpy, window)
        closed = time.monotonic()
        try:
            status = app_process.wait(timeout=EXIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            fail("the app did not quit within %d s of the close request" % EXIT_TIMEOUT_S)
        if status != 0:
            fail("the app exited with status %d" % status)
        print("closed cleanly in %.0f ms" % ((time.monotonic() - closed) * 1000.0))
    finally:
        if app_process is not None and app_process.poll() is None:
            app_process.kill()
            app_process.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
