#include "core/ChordVoicing.h"

#include "core/Key.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace lumvey
{
namespace
{

// The widest shape has six tones; an added bass makes seven.
constexpr size_t maxNotes = 8;

struct Notes
{
    std::array<int, maxNotes> values{};
    size_t count = 0;

    int lowest() const { return values[0]; }
    int highest() const { return values[count - 1]; }

    void insertAtBottom(int note)
    {
        std::copy_backward(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                           values.begin() + static_cast<std::ptrdiff_t>(count + 1));
        values[0] = note;
        ++count;
    }
};

struct Shape
{
    std::vector<int> intervals; // ascending
    int maximumSpan = 14;
};

Shape makeShape(ChordQuality quality, VoicingStyle style)
{
    Shape shape{chordIntervals(quality), 14};
    auto& s = shape.intervals;
    const size_t n = s.size();
    switch (style)
    {
    case VoicingStyle::Open:
        if (n >= 2)
        {
            for (size_t i = 1; i < n; i += 2)
                s[i] += 12;
            shape.maximumSpan = 22;
        }
        break;
    case VoicingStyle::Drop2:
        if (n >= 3)
            s[n - 2] -= 12;
        break;
    case VoicingStyle::Shell:
        if (n >= 4)
        {
            int third = s.back();
            for (const int interval : s)
                if (interval >= 9 && interval <= 11)
                    third = interval;
            s = {s[0], s[1], third};
        }
        break;
    case VoicingStyle::Rootless:
        if (n >= 4)
            s.erase(s.begin());
        break;
    case VoicingStyle::Spread:
        if (n >= 2)
        {
            for (size_t i = 1; i < n; ++i)
                s[i] += 12;
            shape.maximumSpan = 26;
        }
        break;
    case VoicingStyle::Close:
    default:
        break;
    }
    std::sort(s.begin(), s.end());
    return shape;
}

// A quality's shape in a style. Every edit re-voices the whole progression, chord by chord, so
// the shape of each quality in each style is made once; a value outside them is made in `made`.
const Shape& shapeFor(ChordQuality quality, VoicingStyle style, Shape& made)
{
    constexpr int styleCount = 6;
    static const auto shapes = []
    {
        std::vector<Shape> all;
        for (const auto q : allChordQualities())
            for (int st = 0; st < styleCount; ++st)
                all.push_back(makeShape(q, static_cast<VoicingStyle>(st)));
        return all;
    }();
    const auto q = static_cast<int>(quality);
    const auto st = static_cast<int>(style);
    const auto index = static_cast<std::size_t>(q) * styleCount + static_cast<std::size_t>(st);
    if (q >= 0 && st >= 0 && st < styleCount && index < shapes.size())
        return shapes[index];
    made = makeShape(quality, style);
    return made;
}

// Insertion sort for the handful of tones of one shape.
void sortTones(int* tones, int count)
{
    for (int i = 1; i < count; ++i)
    {
        const int tone = tones[i];
        int j = i;
        for (; j > 0 && tones[j - 1] > tone; --j)
            tones[j] = tones[j - 1];
        tones[j] = tone;
    }
}

// The first note at or below `from` whose pitch class is `pitchClass`.
int noteAtOrBelow(int from, int pitchClass)
{
    return from - normalisePitchClass(from - pitchClass);
}

int distanceToNearest(int note, const int* others, size_t count)
{
    int best = std::numeric_limits<int>::max();
    for (size_t i = 0; i < count; ++i)
        best = std::min(best, std::abs(note - others[i]));
    return best;
}

struct CostContext
{
    int lo;
    int hi;
    double centre;
    int maximumSpan;
    const std::vector<int>* previous; // null or non-empty
};

// The candidate's cost; or, as soon as it is sure to be no less than `enough`, a cost no less
// than that. Every term adds to the sum, which so only grows, and a candidate that costs as much
// as the best so far is never chosen: leaving it early chooses exactly as the whole sum would.
double costOf(const Notes& notes, const CostContext& context, double enough)
{
    double cost = 0.0;
    for (size_t i = 0; i < notes.count; ++i)
    {
        const int note = notes.values[i];
        if (note < context.lo)
            cost += 6.0 * (context.lo - note);
        else if (note > context.hi)
            cost += 6.0 * (note - context.hi);
    }
    if (cost >= enough)
        return cost;

    if (context.previous != nullptr)
    {
        const auto& previous = *context.previous;
        const auto leading = [&](long total)
        {
            return 2.4 * static_cast<double>(total) /
                   static_cast<double>(previous.size() + notes.count);
        };
        long total = 0;
        for (size_t i = 0; i < notes.count; ++i)
            total += distanceToNearest(notes.values[i], previous.data(), previous.size());
        // The distances the other way only add to it.
        if (const double sure = cost + leading(total); sure >= enough)
            return sure;
        for (const int note : previous)
            total += distanceToNearest(note, notes.values.data(), notes.count);
        cost += leading(total);
    }
    else
    {
        cost += 0.8 * std::abs((notes.lowest() + notes.highest()) / 2.0 - context.centre);
    }
    if (cost >= enough)
        return cost;

    for (size_t i = 0; i + 1 < notes.count; ++i)
    {
        const int a = notes.values[i];
        const int gap = notes.values[i + 1] - a;
        if (gap < 3 && a < 53)
            cost += 5.0 * (3 - gap);
        else if (gap > 12)
            cost += 1.5 * (gap - 12);
    }

    const int span = notes.highest() - notes.lowest();
    if (span > context.maximumSpan)
        cost += 0.6 * (span - context.maximumSpan);
    return cost;
}

// Notes below 0 or above 127 are no MIDI notes: they move by octaves into range, and a note that
// then doubles another goes.
void foldIntoMidiRange(std::vector<int>& notes)
{
    bool moved = false;
    for (auto& note : notes)
    {
        if (note < 0)
        {
            note += 12 * ((-note + 11) / 12);
            moved = true;
        }
        else if (note > 127)
        {
            note -= 12 * ((note - 127 + 11) / 12);
            moved = true;
        }
    }
    if (moved)
        std::sort(notes.begin(), notes.end());
}

} // namespace

Voicing voiceChord(const Chord& chord, const Voicing* previous, const VoicingOptions& options)
{
    Shape made;
    const Shape& shape = shapeFor(chord.quality, options.style, made);
    const auto& s = shape.intervals;
    // Room is left for an added bass; the widest quality has six tones.
    const int n = static_cast<int>(std::min(s.size(), maxNotes - 1));

    const int lo = options.rangeLow + 12 * options.octaveShift;
    const int hi = options.rangeHigh + 12 * options.octaveShift;
    const int root = normalisePitchClass(chord.root);

    int firstInversion = 0;
    int lastInversion = std::min(n, 4) - 1;
    if (chord.slashBass || chord.inversion != 0 || chord.inversionPinned)
    {
        firstInversion = ((chord.inversion % n) + n) % n;
        lastInversion = firstInversion;
    }

    const CostContext context{
        lo,
        hi,
        lo + 0.62 * (options.rangeHigh - options.rangeLow),
        shape.maximumSpan,
        previous != nullptr && !previous->notes.empty() ? &previous->notes : nullptr,
    };
    const int addedBassClass = chord.slashBass ? normalisePitchClass(*chord.slashBass) : root;

    Notes best;
    double bestCost = std::numeric_limits<double>::max();
    for (int k = firstInversion; k <= lastInversion; ++k)
    {
        // Rotate k times: the k lowest tones move up an octave.
        std::array<int, maxNotes> inverted{};
        for (int i = 0; i < n; ++i)
            inverted[static_cast<size_t>(i)] = s[static_cast<size_t>(i)] + (i < k ? 12 : 0);
        sortTones(inverted.data(), n);

        for (int octave = -1; octave <= 7; ++octave)
        {
            Notes candidate;
            candidate.count = static_cast<size_t>(n);
            for (size_t i = 0; i < candidate.count; ++i)
                candidate.values[i] = root + 12 * octave + inverted[i];
            if (candidate.lowest() < lo - 12 || candidate.highest() > hi + 12)
                continue;

            if (options.addBassNote)
            {
                // The search starts a semitone under the chord, so a root-position chord gains
                // its root an octave below instead of finding the root it already stands on.
                const int bass = noteAtOrBelow(candidate.lowest() - 1, addedBassClass);
                if (bass >= lo - 12 && candidate.lowest() - bass >= 5)
                    candidate.insertAtBottom(bass);
            }

            const double cost = costOf(candidate, context, bestCost);
            if (cost < bestCost)
            {
                bestCost = cost;
                best = candidate;
            }
        }
    }

    Voicing voicing;
    auto& notes = voicing.notes;
    if (best.count > 0)
    {
        notes.assign(best.values.begin(),
                     best.values.begin() + static_cast<std::ptrdiff_t>(best.count));
    }
    else
    {
        // Nothing fits the window: root position on the first root at or above the low end.
        const int base = lo + normalisePitchClass(root - lo);
        for (const int interval : s)
            notes.push_back(base + interval);
    }

    if (chord.slashBass)
    {
        const int slash = normalisePitchClass(*chord.slashBass);
        if (normalisePitchClass(notes.front()) != slash)
        {
            const int bass = noteAtOrBelow(notes.front(), slash);
            if (bass >= lo - 12)
                notes.insert(notes.begin(), bass);
        }
    }

    foldIntoMidiRange(notes);
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return voicing;
}

ChordVoicer::ChordVoicer(const VoicingOptions& voicingOptions) : options(voicingOptions) {}

std::size_t ChordVoicer::Hash::operator()(const std::vector<int>& values) const
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const int value : values)
        hash = (hash ^ static_cast<std::uint32_t>(value)) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

const Voicing& ChordVoicer::voice(const Chord& chord, const Voicing* previous)
{
    constexpr std::size_t keptAtMost = 4096;
    // No notes before the chord are the same to voiceChord as none.
    key.assign({chord.root, static_cast<int>(chord.quality), chord.inversion,
                chord.inversionPinned ? 1 : 0, chord.slashBass ? 1 : 0,
                chord.slashBass.value_or(0)});
    if (previous != nullptr)
        key.insert(key.end(), previous->notes.begin(), previous->notes.end());
    if (const auto found = voiced.find(key); found != voiced.end())
        return found->second;
    latest = voiceChord(chord, previous, options);
    if (voiced.size() < keptAtMost)
        voiced.emplace(key, latest);
    return latest;
}

void revoiceSequence(Sequence& sequence, const VoicingOptions& options)
{
    ChordVoicer voicer(options);
    const Voicing* previous = nullptr;
    for (auto& step : sequence.steps)
    {
        if (!step.chord)
        {
            step.notes.notes.clear();
            step.editedNotes.reset();
            continue;
        }
        if (!step.editedNotes)
            step.notes = voicer.voice(*step.chord, previous);
        previous = &step.notes;
    }
}

std::string_view voicingStyleName(VoicingStyle style)
{
    switch (style)
    {
    case VoicingStyle::Open:
        return "Open";
    case VoicingStyle::Drop2:
        return "Drop 2";
    case VoicingStyle::Shell:
        return "Shell";
    case VoicingStyle::Rootless:
        return "Rootless";
    case VoicingStyle::Spread:
        return "Spread";
    case VoicingStyle::Close:
    default:
        return "Close";
    }
}

std::vector<VoicingStyle> allVoicingStyles()
{
    return {VoicingStyle::Close, VoicingStyle::Open,     VoicingStyle::Drop2,
            VoicingStyle::Shell, VoicingStyle::Rootless, VoicingStyle::Spread};
}

} // namespace lumvey
