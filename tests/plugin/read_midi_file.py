"""Reads a standard MIDI file with mido, a reader independent of ours, and prints what it
found as one JSON object: the header fields and, per track, its name and every message with
its absolute time in ticks."""

import json
import sys

import mido


def describe(message, tick):
    entry = {"type": message.type, "tick": tick}
    for field in ("channel", "note", "velocity", "tempo", "numerator", "denominator",
                  "clocks_per_click", "notated_32nd_notes_per_beat", "name"):
        if hasattr(message, field):
            entry[field] = getattr(message, field)
    return entry


def main(path):
    midi = mido.MidiFile(path)
    tracks = []
    for track in midi.tracks:
        tick = 0
        messages = []
        for message in track:
            tick += message.time
            messages.append(describe(message, tick))
        tracks.append({"name": track.name, "messages": messages})
    json.dump({"type": midi.type, "ticksPerBeat": midi.ticks_per_beat, "tracks": tracks},
              sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
