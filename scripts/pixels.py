"""What the app check makes of the pixels it reads from the app's window: how far two captures
differ, how much ink a capture holds, how much of the timeline's band shows a chord."""

import struct

from editor_layout import TIMELINE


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
