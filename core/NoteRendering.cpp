/*
 * Turns a sequence of chord steps and a PlayFeel into NoteEvents whose start falls inside a
 * half-open beat window. Each renderEvents overload finds the steps that may sound in the window,
 * either by walking the timing rule once or by searching the sequence's timeline. Each step then
 * goes through renderStep, which uses windowOf to set the step's sounding span and chooses drawn
 * notes, an arpeggio or a block chord. Every note then passes through emit, which applies
 * humanise, drops notes outside the window and stops at the event limit. Random choices are hashed
 * from the sequence seed, a per-purpose salt and the note's indices, so any window renders the
 * same notes.
 */
#include "core/NoteRendering.h"

#include "core/Key.h"
#include "core/SplitMix64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace lumvey
{
namespace
{

// A chord ends this far before the next step starts, so a synth sees note-off before note-on.
constexpr double gapBeforeNextStep = 1.0 / 960.0;
// Every sounding window lasts at least this long, so even a heavily shortened step is still heard.
constexpr double shortestSound = 1.0 / 32.0;
// Every emitted event lasts at least this long, even when humanise pushes its start past its
// planned end.
constexpr double shortestEvent = 1.0 / 64.0;
// With a strum of ±1, the last note of a chord starts this many beats after the first.
constexpr double strumSpreadBeats = 0.2;
// At full humanise, a note's start moves by up to this many beats times the random unit.
constexpr double humaniseDelayBeats = 0.04;
// Scales the random velocity swing at full humanise; the swing is rounded to whole velocity steps.
constexpr double humaniseVelocitySpread = 18.0;
// The first-sounding note of a chord gains round(|strum| × 8) velocity, so a strum of 0.5 adds 4.
constexpr float accentVelocity = 8.0f;
// Humanise and strum delay a note by less than this, so a step whose notes would all start
// earlier than a window cannot reach it.
constexpr double latestDelayBeats = 0.25;
// Capacity of the arpeggio pool: notes past 64 distinct pitches are not added.
constexpr std::size_t maxPoolNotes = 64;

// Each random purpose has its own salt, so span variation, random arpeggio picks and the two
// humanise draws for the same indices come from separate streams.
constexpr std::uint64_t spanVariationSalt = 0x5ba7;
constexpr std::uint64_t randomArpSalt = 0xa2b9;
constexpr std::uint64_t humaniseTimingSalt = 0x71a1;
constexpr std::uint64_t humaniseVelocitySalt = 0x7e10;

// Chains splitmix64Step, folding in one index per round. b and c are shifted before mixing, so the
// same value in different slots feeds different bits. Equal inputs always give equal hashes, which
// keeps re-rendered windows identical.
std::uint64_t streamHash(std::uint64_t seed, std::uint64_t salt, std::uint64_t a, std::uint64_t b,
                         std::uint64_t c)
{
    std::uint64_t x = splitmix64Step(seed ^ salt);
    x = splitmix64Step(x ^ a);
    x = splitmix64Step(x ^ (b << 20));
    return splitmix64Step(x ^ (c << 40));
}

// A repeatable random number from unitFromHash for one stream and note position.
double streamUnit(std::uint64_t seed, std::uint64_t salt, std::uint64_t a, std::uint64_t b,
                  std::uint64_t c)
{
    return unitFromHash(streamHash(seed, salt, a, b, c));
}

// Maps the rate's enum value onto a beat length in declaration order: Quarter gives 1 beat and
// ThirtySecond gives 1/8. A value outside the table falls back to 0.25, the sixteenth.
double arpStepBeats(ArpRate rate)
{
    static constexpr std::array<double, 6> lengths{1.0,       1.0 / 2.0, 1.0 / 3.0,
                                                   1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
    const int index = static_cast<int>(rate);
    if (index < 0 || index >= static_cast<int>(lengths.size()))
        return 0.25;
    return lengths[static_cast<size_t>(index)];
}

// Where a step lies on the timeline, by the sequence's timing rule.
struct StepTiming
{
    // start and end come from the step's own start and duration. nextStart, read only when
    // hasNext, is the point legato may stretch up to.
    double start = 0.0;
    double end = 0.0;
    bool hasNext = false;
    double nextStart = 0.0;
};

// Returns the start and end of a step's sound. limit is the next step's start less a small gap, or
// the step end for the last step. Legato reaches limit, Staccato takes a quarter of the step but
// at most half a beat, and the other modes stop at whichever comes first, the step end or limit.
// For example, a step from 0 to 4 in Staccato ends at 0.5, and with spanOffset 0.5 the length
// grows to 0.5 × 1.25 = 0.625.
std::pair<double, double> windowOf(std::uint64_t seed, int index, const StepTiming& timing,
                                   const PlayFeel& feel)
{
    const double start = timing.start;
    const double stepEnd = timing.end;
    // The floor keeps limit after start even when the next step starts at or before this one.
    const double limit = timing.hasNext
                             ? std::max(timing.nextStart - gapBeforeNextStep, start + shortestSound)
                             : stepEnd;
    double end = 0.0;
    switch (feel.spanMode)
    {
    case SpanMode::Legato:
        end = limit;
        break;
    case SpanMode::Staccato:
        end = start + std::min(0.5, (stepEnd - start) / 4.0);
        break;
    default: // Off, Tenuto and unknown values
        end = std::min(limit, stepEnd);
        break;
    }
    // spanOffset −1 halves the length and +1 makes it 1.5×. Variation draws one unit per step
    // index and moves the length by up to ±30% at spread 1, so the same step always gets the same
    // length.
    if (feel.spanMode != SpanMode::Off)
    {
        double length = end - start;
        length *= 1.0 + std::clamp(static_cast<double>(feel.spanOffset), -1.0, 1.0) / 2.0;
        const double spread = std::clamp(static_cast<double>(feel.spanVariation), 0.0, 1.0);
        if (spread > 0.0)
        {
            const double u =
                streamUnit(seed, spanVariationSalt, static_cast<std::uint64_t>(index), 0, 0);
            length *= 1.0 + spread * (2.0 * u - 1.0) * 0.3;
        }
        end = start + length;
    }
    // The window never passes limit, except when a last step is shorter than 1/32 beat; then the
    // minimum length wins.
    return {start, std::max(start + shortestSound, std::min(limit, end))};
}

// Everything one call of renderEvents hands to each note.
struct Emitter
{
    // All notes of one render call append to this shared vector until its size reaches maxEvents.
    std::vector<NoteEvent>& events;
    std::size_t maxEvents;
    std::uint64_t seed;
    double humanise; // 0 when off, else capped at 1
    double fromBeat;
    double toBeat;
};

// Applies humanise, the window and the limit to one note. False only when the limit stops
// rendering; a note outside the window is dropped and rendering goes on.
bool emit(const Emitter& out, int stepIndex, std::int64_t arpIndex, std::size_t noteIndex,
          double start, double end, int note, int velocity)
{
    // The offsets are keyed on step, arpeggio step and note index, so a note keeps the same
    // humanised start and velocity in every window that renders it.
    if (out.humanise > 0.0)
    {
        const auto a = static_cast<std::uint64_t>(stepIndex);
        const auto b = static_cast<std::uint64_t>(arpIndex);
        const auto c = static_cast<std::uint64_t>(noteIndex);
        start +=
            streamUnit(out.seed, humaniseTimingSalt, a, b, c) * out.humanise * humaniseDelayBeats;
        const double swing = 2.0 * streamUnit(out.seed, humaniseVelocitySalt, a, b, c) - 1.0;
        velocity += static_cast<int>(std::lround(swing * out.humanise * humaniseVelocitySpread));
    }
    // The window test uses the humanised start. This is why callers look ahead by
    // latestDelayBeats: a note planned just before fromBeat can be pushed into the window.
    if (start < out.fromBeat || start >= out.toBeat)
        return true;
    // Returning false tells every caller up the chain to stop rendering at once.
    if (out.events.size() >= out.maxEvents)
        return false;
    // Pitch is clamped to 0..127 and velocity to 1..127; the end is at least 1/64 beat after the
    // possibly delayed start.
    out.events.push_back(NoteEvent{start, std::max(start + shortestEvent, end),
                                   std::clamp(note, 0, 127), std::clamp(velocity, 1, 127)});
    return true;
}

// A strum of 0 leaves the velocity unchanged; ±1 adds 8, clamped to 127.
int accentedVelocity(int velocity, float strum)
{
    const long accent = std::lround(std::fabs(strum) * accentVelocity);
    return static_cast<int>(std::clamp<long>(velocity + accent, 1, 127));
}

double strumDelay(float strum, std::size_t position, std::size_t lastPosition)
{
    if (lastPosition == 0 || strum == 0.0f)
        return 0.0;
    return std::fabs(static_cast<double>(strum)) * static_cast<double>(position) /
           static_cast<double>(lastPosition) * strumSpreadBeats;
}

bool renderBlockChord(const Emitter& out, int stepIndex, const Step& step,
                      std::span<const int> pool, std::pair<double, double> window, float strum)
{
    const std::size_t n = pool.size();
    for (std::size_t j = 0; j < n; ++j)
    {
        // A negative strum counts positions from the last pool note, so the chord rolls the other
        // way.
        const std::size_t position = strum >= 0.0f ? j : n - 1 - j;
        const double start = window.first + strumDelay(strum, position, n - 1);
        // Only the note at position 0, the one that starts first, is accented.
        const int velocity = position == 0 ? accentedVelocity(step.velocity, strum) : step.velocity;
        if (!emit(out, stepIndex, 0, j, start, window.second, pool[j], velocity))
            return false;
    }
    return true;
}

// Drawn notes keep their own timing; notes sharing an offset are strummed as one chord.
bool renderEditedNotes(const Emitter& out, int stepIndex, const Step& step, double stepEnd,
                       std::pair<double, double> window, float strum)
{
    // Called only when editedNotes holds a value. A run is a stretch of adjacent notes with equal
    // offsets; equal offsets that are not adjacent form separate runs.
    const std::vector<EditedNote>& notes = *step.editedNotes;
    std::size_t runStart = 0;
    while (runStart < notes.size())
    {
        std::size_t runEnd = runStart + 1;
        while (runEnd < notes.size() && notes[runEnd].offset == notes[runStart].offset)
            ++runEnd;
        const std::size_t lastPosition = runEnd - runStart - 1;
        for (std::size_t e = runStart; e < runEnd; ++e)
        {
            const EditedNote& note = notes[e];
            // Offsets and lengths are in ticks and are measured from the window start.
            const double noteStart = window.first + note.offset / static_cast<double>(ticksPerBeat);
            // A note that would start within the last 1/32 beat of the step is skipped entirely.
            if (noteStart >= stepEnd - shortestSound)
                continue;
            const double noteEnd = noteStart + note.length / static_cast<double>(ticksPerBeat);
            const std::size_t k = e - runStart;
            const std::size_t position = strum >= 0.0f ? k : lastPosition - k;
            const double start = noteStart + strumDelay(strum, position, lastPosition);
            // A note that ends before the step end is cut a gap short and kept inside the window.
            // A note that reaches the step end takes the window end, so span modes still shape it.
            double end = noteEnd < stepEnd - 0.000001
                             ? std::min(window.second, noteEnd - gapBeforeNextStep)
                             : window.second;
            end = std::max(start + shortestSound, end);
            const int velocity =
                position == 0 ? accentedVelocity(step.velocity, strum) : step.velocity;
            // The note's index in the whole list, not in its run, keys humanise, so each drawn
            // note gets its own stream.
            if (!emit(out, stepIndex, 0, e, start, end, note.pitch, velocity))
                return false;
        }
        runStart = runEnd;
    }
    return true;
}

// Picks which entry of the sorted pool arpeggio step k plays. With m = 3, UpDown cycles 0,1,2,1
// and DownUp cycles 2,1,0,1. With m = 4, Converge cycles 0,3,1,2. Pools of fewer than two notes
// return 0, which also avoids taking k modulo 2m−2 = 0.
std::size_t arpSelection(ArpMode mode, std::size_t m, std::int64_t k, std::uint64_t seed,
                         int stepIndex)
{
    if (m < 2)
        return 0;
    const auto uk = static_cast<std::uint64_t>(k);
    switch (mode)
    {
    case ArpMode::Up:
        return uk % m;
    case ArpMode::Down:
        return m - 1 - uk % m;
    case ArpMode::UpDown:
    {
        const std::uint64_t r = uk % (2 * m - 2);
        return r < m ? r : 2 * m - 2 - r;
    }
    case ArpMode::DownUp:
    {
        const std::uint64_t r = uk % (2 * m - 2);
        return r < m ? m - 1 - r : r - m + 1;
    }
    case ArpMode::Converge:
    {
        const std::uint64_t r = uk % m;
        return r % 2 == 0 ? r / 2 : m - 1 - (r - 1) / 2;
    }
    case ArpMode::Random:
        // Keyed on step and arpeggio step, so a random arpeggio replays the same notes every time.
        return streamHash(seed, randomArpSalt, static_cast<std::uint64_t>(stepIndex), uk, 0) % m;
    // Off, Chord and unknown modes pick the lowest note; Chord is handled by the caller before
    // this.
    default:
        return 0;
    }
}

bool renderArpeggio(const Emitter& out, int stepIndex, const Step& step,
                    std::span<const int> source, std::pair<double, double> window,
                    const PlayFeel& feel)
{
    // A fixed pool on the stack: the audio thread must not allocate.
    std::array<int, maxPoolNotes> pool{};
    std::size_t m = 0;
    // With arpSteps 1 and distance 12, the pool holds the source notes and the same notes one
    // octave up. Pitches that clamping makes equal are added once.
    const int distance = std::clamp(feel.arpDistance, -12, 12);
    const int repetitions = std::clamp(feel.arpSteps, 0, 4);
    for (int r = 0; r <= repetitions; ++r)
        for (const int s : source)
        {
            const int p = std::clamp(s + r * distance, 0, 127);
            if (m < pool.size() && std::find(pool.begin(), pool.begin() + m, p) == pool.begin() + m)
                pool[m++] = p;
        }
    if (m == 0)
        return true;
    // Sorted ascending, so index 0 is the lowest pitch, which Up, Down and Converge rely on.
    std::sort(pool.begin(), pool.begin() + m);

    const double stepBeats = arpStepBeats(feel.arpRate);
    const double gate = std::clamp(static_cast<double>(feel.arpGate), 0.05, 1.0);
    // At a sixteenth (0.25 beats) and gate 0.5, a note lasts 0.125 beats. At gate 1 it lasts 0.25
    // − 1/960, so consecutive notes never overlap.
    const double noteBeats = std::min(stepBeats - gapBeforeNextStep, gate * stepBeats);
    const auto [winStart, winEnd] = window;
    // Earlier arpeggio steps end before the window even when humanised.
    const auto first = static_cast<std::int64_t>(
        std::max(0.0, std::floor((out.fromBeat - winStart - humaniseDelayBeats) / stepBeats)));
    for (std::int64_t k = first;; ++k)
    {
        const double t = winStart + static_cast<double>(k) * stepBeats;
        if (t >= winEnd || t >= out.toBeat)
            break;
        const double end = std::min(winEnd, t + noteBeats);
        // Chord mode replays the whole pool on every arpeggio step, using note index j as the
        // humanise key.
        if (feel.arpMode == ArpMode::Chord)
        {
            for (std::size_t j = 0; j < m; ++j)
                if (!emit(out, stepIndex, k, j, t, end, pool[j], step.velocity))
                    return false;
        }
        else
        {
            const std::size_t sel = arpSelection(feel.arpMode, m, k, out.seed, stepIndex);
            if (!emit(out, stepIndex, k, 0, t, end, pool[sel], step.velocity))
                return false;
        }
    }
    return true;
}

Emitter emitterFor(const Sequence& sequence, const PlayFeel& feel, double fromBeat, double toBeat,
                   std::vector<NoteEvent>& events, std::size_t maxEvents)
{
    // Humanise is clamped to 1, and zero or negative values turn it off.
    return Emitter{events,
                   maxEvents,
                   sequence.seed,
                   feel.humanise > 0.0f ? std::min(1.0, static_cast<double>(feel.humanise)) : 0.0,
                   fromBeat,
                   toBeat};
}

// Renders the notes of one step, placed by `timing`, that start in the window. False only when
// the limit stops rendering.
bool renderStep(const Emitter& out, const Sequence& sequence, std::size_t index,
                const StepTiming& timing, const PlayFeel& feel)
{
    // A rest step or a chord with no voiced notes produces nothing.
    const Step& step = sequence.steps[index];
    if (!step.chord || step.notes.notes.empty())
        return true;
    const int stepIndex = static_cast<int>(index);
    const auto window = windowOf(sequence.seed, stepIndex, timing, feel);
    const float strum = std::clamp(feel.strum, -1.0f, 1.0f);
    const bool arpeggiate = feel.arpMode != ArpMode::Off;

    // The bass note lives in this frame, so the one-note span over it is valid only during this
    // call.
    const int bassNote = feel.bassOnly ? bassOnlyNote(step) : 0;
    const std::span<const int> pool =
        feel.bassOnly ? std::span<const int>(&bassNote, 1) : std::span<const int>(step.notes.notes);
    // Drawn notes are used only when neither bass-only nor arpeggio is active.
    const bool drawn = !feel.bassOnly && !arpeggiate && step.editedNotes.has_value();

    // reach is the latest planned start of any note of this step: the step end for drawn notes,
    // the window end for an arpeggio, or the window start for a block chord. Strum (0.2) plus
    // humanise (0.04) stays below latestDelayBeats.
    const double reach = drawn ? timing.end : arpeggiate ? window.second : window.first;
    if (out.fromBeat > reach + latestDelayBeats || window.first >= out.toBeat)
        return true;

    if (drawn)
        return renderEditedNotes(out, stepIndex, step, timing.end, window, strum);
    if (arpeggiate)
        return renderArpeggio(out, stepIndex, step, pool, window, feel);
    return renderBlockChord(out, stepIndex, step, pool, window, strum);
}

} // namespace

// Unknown values are named like Off.
std::string_view arpModeName(ArpMode mode)
{
    switch (mode)
    {
    case ArpMode::Up:
        return "Up";
    case ArpMode::Down:
        return "Down";
    case ArpMode::UpDown:
        return "Up-Down";
    case ArpMode::DownUp:
        return "Down-Up";
    case ArpMode::Converge:
        return "Converge";
    case ArpMode::Random:
        return "Random";
    case ArpMode::Chord:
        return "Chord";
    default:
        return "Off";
    }
}

std::string_view arpRateName(ArpRate rate)
{
    switch (rate)
    {
    case ArpRate::Quarter:
        return "1/4";
    case ArpRate::Eighth:
        return "1/8";
    case ArpRate::EighthTriplet:
        return "1/8T";
    case ArpRate::SixteenthTriplet:
        return "1/16T";
    case ArpRate::ThirtySecond:
        return "1/32";
    // Sixteenth and out-of-range rates share this branch.
    default:
        return "1/16";
    }
}

std::string_view spanModeName(SpanMode mode)
{
    switch (mode)
    {
    case SpanMode::Legato:
        return "Legato";
    case SpanMode::Tenuto:
        return "Tenuto";
    case SpanMode::Staccato:
        return "Staccato";
    default:
        return "Off";
    }
}

int bassOnlyNote(const Step& step)
{
    // A rest has no chord and plays pitch 36.
    if (!step.chord)
        return 36;
    const Chord& chord = *step.chord;
    // When the chord's voicing sets the bass (slash bass, inversion or drawn notes), the first
    // voiced note's pitch class is used; otherwise the root's is. Either one is placed in the
    // octave starting at 36.
    const bool voicedBass = chord.slashBass || chord.inversionPinned || chord.inversion != 0 ||
                            step.editedNotes.has_value();
    if (voicedBass && !step.notes.notes.empty())
        return normalisePitchClass(step.notes.notes.front()) + 36;
    return normalisePitchClass(chord.root) + 36;
}

std::pair<double, double> soundingWindow(const Sequence& sequence, int index, const PlayFeel& feel)
{
    const int count = static_cast<int>(sequence.steps.size());
    if (index < 0 || index >= count)
        return {0.0, 0.0};
    StepTiming timing;
    timing.start = sequence.stepStartBeat(index);
    timing.end = sequence.stepEndBeat(index);
    // A rest gets an empty window at its own start.
    if (!sequence.steps[static_cast<size_t>(index)].chord)
        return {timing.start, timing.start};
    timing.hasNext = index + 1 < count;
    if (timing.hasNext)
        timing.nextStart = sequence.stepStartBeat(index + 1);
    return windowOf(sequence.seed, index, timing, feel);
}

void renderEvents(const Sequence& sequence, const PlayFeel& feel, double fromBeat, double toBeat,
                  std::vector<NoteEvent>& events, std::size_t maxEvents)
{
    const std::vector<Step>& steps = sequence.steps;
    // An empty or reversed window, or an empty sequence, appends nothing.
    if (!(fromBeat < toBeat) || steps.empty())
        return;
    const Emitter out = emitterFor(sequence, feel, fromBeat, toBeat, events, maxEvents);

    // One walk of the timing rule (the same arithmetic as Sequence's queries) instead of a
    // query per step, which would make long progressions quadratic on the audio thread.
    double latestEnd = 0.0;
    // A step without an explicit start begins at latestEnd, the furthest end so far. For example,
    // a step at 0 lasting 4, followed by one with no start, puts the second at 4.
    double start = steps.front().start ? steps.front().start->beats() : 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const Step& step = steps[i];
        StepTiming timing;
        timing.start = start;
        timing.end = start + step.duration.beats();
        latestEnd = std::max(latestEnd, timing.end);
        timing.hasNext = i + 1 < steps.size();
        if (timing.hasNext)
        {
            const Step& next = steps[i + 1];
            timing.nextStart = next.start ? next.start->beats() : latestEnd;
        }
        // For the last step nextStart stays 0, but the loop ends before it is read.
        start = timing.nextStart;
        if (!renderStep(out, sequence, i, timing, feel))
            return;
    }
}

void renderEvents(const Sequence& sequence, const SequenceTimeline& timeline, const PlayFeel& feel,
                  double fromBeat, double toBeat, std::vector<NoteEvent>& events,
                  std::size_t maxEvents)
{
    // The shorter of the two lengths bounds the walk, so a timeline out of step with the sequence
    // cannot be read past its end.
    const std::size_t count = std::min(sequence.steps.size(), timeline.starts.size());
    if (!(fromBeat < toBeat) || count == 0)
        return;
    const Emitter out = emitterFor(sequence, feel, fromBeat, toBeat, events, maxEvents);

    // No note of a step starts after its end, the next step's start (where legato takes it) or
    // its shortest sound, delayed by strum and humanise. The bound over a step and all before it
    // rises with the index, so a binary search skips every step that ends before the window.
    const auto latestReachUpTo = [&](std::size_t i)
    {
        // The bound through step i is the maximum of the latest end and the latest start up to i +
        // 1 plus shortestSound, plus the delay allowance. It never decreases as i grows.
        return std::max(timeline.latestEndUpTo[i],
                        timeline.latestStartUpTo[std::min(i + 1, count - 1)] + shortestSound) +
               latestDelayBeats;
    };
    // A lower-bound search for the first step whose reach is at least fromBeat; every step before
    // it is skipped.
    std::size_t first = 0;
    for (std::size_t last = count; first < last;)
    {
        const std::size_t middle = first + (last - first) / 2;
        if (latestReachUpTo(middle) < fromBeat)
            first = middle + 1;
        else
            last = middle;
    }

    // Once every later step starts at or after the window's end, none has a note in it.
    for (std::size_t i = first; i < count && timeline.earliestStartFrom[i] < toBeat; ++i)
    {
        // Timing comes straight from the timeline, so each step costs no query of the sequence.
        StepTiming timing;
        timing.start = timeline.starts[i];
        timing.end = timeline.ends[i];
        timing.hasNext = i + 1 < count;
        if (timing.hasNext)
            timing.nextStart = timeline.starts[i + 1];
        if (!renderStep(out, sequence, i, timing, feel))
            return;
    }
}

} // namespace lumvey
