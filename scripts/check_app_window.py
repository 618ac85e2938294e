#!/usr/bin/python3
"""Starts a Lumvey app on a private X server and checks that it opens its window and quits cleanly.

    check_app_window.py <app executable> <window title> <screenshot.png>

The app runs with HOME in a fresh temporary folder and without any audio device or sound server.
The check waits for the app's top-level window, saves a screenshot of it, checks its title, size
and that something was painted, then asks it to close the way a desktop does (a WM_DELETE_WINDOW
client message) and expects the process to exit with status 0.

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

WINDOW_MANAGER_ATOMS = [
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
    "_NET_WM_PING", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED",
    "_NET_REQUEST_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "UTF8_STRING", "XdndAware",
]

WINDOW_TIMEOUT_S = 90
EXIT_TIMEOUT_S = 30


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_server():
    """A private Xvfb; returns (process, display name)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-noreset",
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
        app_process = subprocess.Popen([app], env=environment)

        deadline = time.monotonic() + WINDOW_TIMEOUT_S
        window = None
        while window is None:
            if app_process.poll() is not None:
                fail("the app exited with status %d before opening its window"
                     % app_process.returncode)
            if time.monotonic() > deadline:
                fail("no window appeared within %d s" % WINDOW_TIMEOUT_S)
            time.sleep(0.2)
            window = find_app_window(dpy, app_process.pid)
        time.sleep(1.0)  # let the first paint land before the picture is taken

        width, height, colours = screenshot(dpy, window, screenshot_path)
        shown_title = window_title(dpy, window)
        print("window %r, %dx%d, %d colours, screenshot %s"
              % (shown_title, width, height, colours, screenshot_path))
        if shown_title != title:
            fail("the window is titled %r, expected %r" % (shown_title, title))
        if width < 300 or height < 200:
            fail("the window is only %dx%d" % (width, height))
        if colours < 3:
            fail("the window shows %d colours: nothing was painted" % colours)

        close_window(dpy, window)
        try:
            status = app_process.wait(timeout=EXIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            fail("the app did not quit within %d s of the close request" % EXIT_TIMEOUT_S)
        if status != 0:
            fail("the app exited with status %d" % status)
        print("closed cleanly")
    finally:
        if app_process is not None and app_process.poll() is None:
            app_process.kill()
            app_process.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
