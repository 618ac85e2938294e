"""The timeline's picture worked out from its formulas alone, and what the app's edits make of a
progression: the app check works out from them what a gesture at a pixel of the timeline must do,
and reads back from the state the app saves what it did.

The formulas, in the timeline's own coordinates: content width cw = width - 84 (900 px in the
editor at its default size); pixels per beat ppb = 1.55^zoom x cw / total beats, in single
precision; x(beat) = 16 + (beat - scroll) x ppb; block i = (x(start), 40, max(length x ppb - 4,
10), height - 48), drawn in index order, each over the ones before, and clipped to the content
(16 <= x < 16 + cw). A block shows in every pixel it covers any part of. The view computes in
single precision where these do, so each value here is rounded as the view rounds it.

A drag is read, and drawn, at the picture its press found until the release: the axis does not
grow while a chord is dragged past the end, and the picture takes the progression's new length
once the drag is over.
"""

import ctypes
import ctypes.util
import math
import struct

TICKS_PER_BEAT = 96
CONTENT_LEFT = 16
CONTENT_WIDTH = 900
BAND_TOP = 40
BAND_HEIGHT = 102  # the timeline's height less 48, in the editor at its default size
DEEPEST_ZOOM = 5
LATEST_START_TICKS = 1 << 24
LONGEST_DRAGGED_TICKS = 64 * TICKS_PER_BEAT
SHORTEST_STEP_TICKS = 24
LEAST_PIXELS_PER_BEAT = 1e-6

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
_libm.powf.restype = ctypes.c_float
_libm.powf.argtypes = [ctypes.c_float, ctypes.c_float]


def f32(value):
    """The value rounded to single precision."""
    return struct.unpack("f", struct.pack("f", value))[0]


def round_half_away(value):
    return math.copysign(math.floor(abs(value) + 0.5), value)


def ticks(beats):
    return int(math.trunc(beats * TICKS_PER_BEAT + 0.5))


class Step:
    def __init__(self, start, duration, chord):
        self.start, self.duration, self.chord = start, duration, chord  # ticks; (root, quality)

    def end(self):
        return self.start + self.duration

    def __eq__(self, other):
        return (self.start, self.duration, self.chord) == (other.start, other.duration, other.chord)

    def __repr__(self):
        return "Step(%d, %d, %r)" % (self.start, self.duration, self.chord)


class Picture:
    """The timeline showing `steps` (in order, as the app's own edits keep them) at a zoom level
    and scroll position."""

    def __init__(self, steps, zoom=0, scroll=0.0):
        self.steps = steps
        self.zoom = zoom
        self.total = max(step.end() for step in steps) / TICKS_PER_BEAT
        magnification = _libm.powf(1.55, zoom)
        self.ppb = f32(f32(magnification * CONTENT_WIDTH) / f32(max(self.total, 0.001)))
        self.scroll = scroll

    def x(self, beat):
        return f32(CONTENT_LEFT + (beat - self.scroll) * self.ppb)

    def block(self, i):
        """A block's left edge and width."""
        step = self.steps[i]
        left = self.x(step.start / TICKS_PER_BEAT)
        return left, max(f32(f32(step.duration / TICKS_PER_BEAT * self.ppb) - 4.0), 10.0)

    def holds(self, i, px):
        """Whether block i covers any part of the pixel column [px, px + 1)."""
        left, width = self.block(i)
        return left < px + 1 and f32(left + width) > px

    def block_at(self, px):
        """The block drawn in a pixel column of the band: the latest that covers any part of it
        (in order, the latest block that starts left of the column's right-hand side), or
        None."""
        if not CONTENT_LEFT <= px < CONTENT_LEFT + CONTENT_WIDTH:
            return None
        low, high = 0, len(self.steps)
        while low < high:
            middle = (low + high) // 2
            if self.block(middle)[0] < px + 1:
                low = middle + 1
            else:
                high = middle
        return low - 1 if low > 0 and self.holds(low - 1, px) else None

    def on_handle(self, i, px):
        left, width = self.block(i)
        zone = min(max(f32(width / 2), 8.0), 16.0)
        return self.holds(i, px) and px >= math.trunc(f32(f32(left + width) - zone))

    def clear_of_edges(self, px):
        """Whether no edge of the block drawn in the column, or of the next, lies within a few
        steps of single precision of where it decides whether the block covers the column (a
        left edge at the column's right-hand side, a right edge at its left): which block is
        drawn there does not hang on a rounding."""
        i = self.block_at(px)
        for j in (i, None if i is None else i + 1):
            if j is not None and j < len(self.steps):
                left, width = self.block(j)
                if min(abs(left - (px + 1)), abs(f32(left + width) - px)) < 2e-4:
                    return False
        return True

    def pointer_beat(self, px):
        """The beat drawn at a pixel column: x(beat) turned round."""
        return self.scroll + (px - CONTENT_LEFT) / max(self.ppb, LEAST_PIXELS_PER_BEAT)

    def visible_span(self):
        return CONTENT_WIDTH / max(self.ppb, LEAST_PIXELS_PER_BEAT)

    def scrolled_to_end(self):
        return Picture(self.steps, self.zoom, max(self.total - self.visible_span(), 0.0))

    def zoomed_in(self):
        """The picture after a click on the + zoom button: a level deeper, the beat at the
        content's centre kept there, and the scroll position then brought into range."""
        anchor = CONTENT_WIDTH / 2.0
        beat = self.scroll + anchor / max(self.ppb, LEAST_PIXELS_PER_BEAT)
        deeper = Picture(self.steps, min(self.zoom + 1, DEEPEST_ZOOM), 0.0)
        return deeper.scrolled_to(beat - anchor / max(deeper.ppb, LEAST_PIXELS_PER_BEAT))

    def floating_panel(self, i):
        """The floating panel of selected step i, whose block is too narrow to hold its buttons
        itself (under 56 px), and its buttons by name: ((x, y, width, height), {name: rectangle}).
        The panel lies under the block's middle, kept within the content. None while the block
        lies wholly outside the content: its controls are then neither drawn nor take a press."""
        left, width = self.block(i)
        if f32(left + width) <= CONTENT_LEFT or left >= CONTENT_LEFT + CONTENT_WIDTH:
            return None
        if width >= 56:
            raise ValueError("block %d is wide enough to hold its own buttons" % i)
        chord = self.steps[i].chord is not None
        panel_width = 184.0 if chord else 140.0
        most_x = max(20.0, f32(CONTENT_WIDTH - 8 + 20.0 - panel_width))
        x = min(max(f32(f32(left + f32(width / 2)) - panel_width / 2), 20.0), most_x)
        y = max(BAND_TOP + 34.0, BAND_TOP + BAND_HEIGHT - 38.0)
        inner_right = f32(x + panel_width - 4.0)
        cursor = f32(x + 4.0)
        buttons = {}
        names = (["edit"] if chord else []) + ["earlier", "later", "duplicate", "rest", "delete"]
        for name in names:
            wide, gap = (38.0, 6.0) if name == "edit" else (24.0, 3.0)
            buttons[name] = (cursor, y + 4.0, min(max(f32(inner_right - cursor), 0.0), wide), 22.0)
            cursor = f32(cursor + wide + gap)
        return (x, y, panel_width, 30.0), buttons

    def showing(self, steps):
        """The picture once the timeline shows other steps: the zoom level stays, and the scroll
        position is brought back into range when the progression's length changed."""
        return Picture(steps, self.zoom, 0.0).scrolled_to(self.scroll)

    def scrolled_to(self, beat):
        """The picture scrolled to a beat, brought into range: from 0 to where the progression
        ends at the content's right-hand edge, and 0 when it fits."""
        if self.zoom == 0:
            return Picture(self.steps, 0, 0.0)
        end = max(self.total - self.visible_span(), 0.0)
        return Picture(self.steps, self.zoom, min(max(beat, 0.0), end))

    def snap_unit(self):
        if self.ppb >= 96:
            return 0.25
        if self.ppb >= 48:
            return 0.5
        if self.ppb >= 24:
            return 1.0
        return 4.0  # a bar of 4/4

    def snap(self, beats):
        unit = self.snap_unit()
        return round_half_away(beats / unit) * unit

    def resized_ticks(self, i, from_px, to_px):
        """The length a resize drag of step i asks for, pressed and released at pixel columns:
        the step's end keeps the distance from the pointer it had at the press (so the length is
        the old one and the beats dragged), snapped, a snap unit at least, up to the next later
        start and 64 beats."""
        step = self.steps[i]
        start = step.start / TICKS_PER_BEAT
        held = self.pointer_beat(from_px) - (start + step.duration / TICKS_PER_BEAT)
        later = [s.start / TICKS_PER_BEAT - start for s in self.steps
                 if s.start / TICKS_PER_BEAT > start]
        longest = max(min([64.0] + later), 0.25)
        unit = self.snap_unit()
        return ticks(min(max(self.snap(self.pointer_beat(to_px) - held - start), unit), longest))

    def moved_ticks(self, i, from_px, to_px):
        """The start a move drag of step i asks for, pressed and released at pixel columns: the
        beat under the pointer less where it took hold, snapped, from 0 up to the latest start,
        and pushed past every step it would overlap (the others in index order, up to the first
        that starts after it ends)."""
        step = self.steps[i]
        held = self.pointer_beat(from_px) - ticks(step.start / TICKS_PER_BEAT) / TICKS_PER_BEAT
        target = min(max(self.snap(self.pointer_beat(to_px) - held), 0.0),
                     LATEST_START_TICKS / TICKS_PER_BEAT)
        length = step.duration / TICKS_PER_BEAT
        for j, other in enumerate(self.steps):
            if j == i:
                continue
            if other.start / TICKS_PER_BEAT >= target + length:
                break
            target = max(other.end() / TICKS_PER_BEAT, target)
        return ticks(target)


# --- the app's edits -----------------------------------------------------------------------

def duplicated(steps, i):
    """Ctrl+D: a copy right behind the step, the later steps pushed back."""
    copy = Step(steps[i].end(), steps[i].duration, steps[i].chord)
    later = [Step(s.start + steps[i].duration, s.duration, s.chord) for s in steps[i + 1:]]
    return steps[:i + 1] + [copy] + later


def resized(steps, i, length):
    """A resize: up to the next later start and 64 beats, a sixteenth at least."""
    start = steps[i].start
    room = min([LONGEST_DRAGGED_TICKS] + [s.start - start for s in steps if s.start > start])
    room = max(room, SHORTEST_STEP_TICKS)
    duration = SHORTEST_STEP_TICKS if length < SHORTEST_STEP_TICKS else min(length, room)
    return steps[:i] + [Step(start, duration, steps[i].chord)] + steps[i + 1:]


def moved(steps, i, start):
    """A move: to the first free place at or after the start asked for; not made when that place
    starts past the latest start a step may have."""
    others = sorted(steps[:i] + steps[i + 1:], key=lambda s: s.start)
    t = min(max(start, 0), LATEST_START_TICKS)
    for other in others:
        if other.start >= t + steps[i].duration:
            break
        t = max(t, other.end())
    if t > LATEST_START_TICKS:
        return steps
    return sorted([Step(t, steps[i].duration, steps[i].chord)] + others, key=lambda s: s.start)


def deleted(steps, i):
    return steps[:i] + steps[i + 1:]


def swapped(steps, i, j):
    """Left or Right on a selected step: it trades its chord with its neighbour's, and each place
    keeps its start and length."""
    result = list(steps)
    result[i] = Step(steps[i].start, steps[i].duration, steps[j].chord)
    result[j] = Step(steps[j].start, steps[j].duration, steps[i].chord)
    return result
