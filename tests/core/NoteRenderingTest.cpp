/*
 * Checks how a chord sequence turns into timed note events under a play feel: strum, accents, span
 * modes, arpeggios, bass-only playing, drawn notes and seeded humanising. Local helpers build
 * sequences whose steps sound exact notes, render them over a beat window and pull out the
 * pitches. Table-driven cases pin exact beats and velocities; 96 ticks make one beat in every
 * expectation, so a default 384-tick step lasts 4 beats. Seeded random progressions then check
 * that rendering in adjacent windows, or through a prebuilt timeline, finds the same events as one
 * render over the whole range.
 */
#include "core/NoteRendering.h"

#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <tuple>

namespace lumvey
{
namespace
{

// Many expected note ends are pulled back by this amount (1/960 beat) where a note would otherwise
// end exactly where the next step starts, as in the window {0, 4 - gap} of two adjacent 4-beat
// steps.
constexpr double gap = 1.0 / 960.0;
// Passed as the event limit so that a render never stops early for lack of room.
constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

using test::restStep;

// A chord step sounding exactly `notes`; its chord root comes from the first of them.
Step chordStep(std::vector<int> notes, int ticks = 384, std::optional<int> start = std::nullopt)
{
    // The root is the first note modulo 12, so 64 gives 4 and an empty list gives 0; C++ keeps the
    // sign, so a first note of -3 gives a root of -3.
    Step step =
        test::chordStep(test::chord(notes.empty() ? 0 : notes.front() % 12), ticks, start);
    // Replaces whatever voicing the shared helper produced, so the step sounds exactly the listed
    // notes.
    step.notes.notes = std::move(notes);
    return step;
}

// The seed feeds every hashed random choice (span variation, random arpeggio, humanise), so the
// same steps and seed always render alike.
Sequence sequenceOf(std::vector<Step> steps, std::uint64_t seed = 7)
{
    Sequence sequence = test::sequenceOf(std::move(steps));
    sequence.seed = seed;
    return sequence;
}

// Collects one render into a fresh vector; the default window of 0 to 1000 beats covers every
// sequence built here.
std::vector<NoteEvent> render(const Sequence& sequence, const PlayFeel& feel, double from = 0.0,
                              double to = 1000.0)
{
    std::vector<NoteEvent> events;
    renderEvents(sequence, feel, from, to, events, noLimit);
    return events;
}

// Keeps only the pitches, in event order, which is what most arpeggio and ordering expectations
// compare.
std::vector<int> notesOf(const std::vector<NoteEvent>& events)
{
    std::vector<int> notes;
    for (const NoteEvent& event : events)
        notes.push_back(event.note);
    return notes;
}

// Each enum value maps to a display name, and out-of-range values fall back to "Off" for arpeggio
// and span modes and to "1/16" for the rate.
TEST(NoteRendering, NamesOfEveryValueAndFallbacks)
{
    const std::vector<std::string_view> modes{"Off",     "Up",       "Down",   "Up-Down",
                                              "Down-Up", "Converge", "Random", "Chord"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(arpModeName(static_cast<ArpMode>(i)), modes[static_cast<size_t>(i)]);
    const std::vector<std::string_view> rates{"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(arpRateName(static_cast<ArpRate>(i)), rates[static_cast<size_t>(i)]);
    const std::vector<std::string_view> spans{"Off", "Legato", "Tenuto", "Staccato"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spanModeName(static_cast<SpanMode>(i)), spans[static_cast<size_t>(i)]);

    for (int bad : {-1, 8, 99})
        EXPECT_EQ(arpModeName(static_cast<ArpMode>(bad)), "Off");
    for (int bad : {-1, 6})
        EXPECT_EQ(arpRateName(static_cast<ArpRate>(bad)), "1/16");
    for (int bad : {-1, 4})
        EXPECT_EQ(spanModeName(static_cast<SpanMode>(bad)), "Off");
}

TEST(NoteRendering, BassOnlyNoteStaysInItsOctave)
{
    auto inverted = chordStep({52, 55, 60});
    inverted.chord->inversion = 1;
    auto rootEleven = chordStep({59, 63, 66});
    rootEleven.chord->root = 11;
    auto slash = chordStep({43, 60, 64, 67});
    slash.chord->slashBass = 7;
    auto pinned = chordStep({64, 67, 72});
    pinned.chord->inversionPinned = true;
    // An empty but present list of drawn notes must not change the bass: the step still takes its
    // root, 50 % 12 = 2, giving 38.
    auto drawnEmpty = chordStep({50, 60});
    drawnEmpty.editedNotes = std::vector<EditedNote>{};
    auto invertedUnvoiced = chordStep({});
    invertedUnvoiced.chord->root = 2;
    invertedUnvoiced.chord->inversion = 1;
    auto negativeRoot = chordStep({60});
    negativeRoot.chord->root = -1;
    // The root here is -3 (see chordStep), and inversion 2 makes the lowest voiced note, also -3,
    // the bass.
    auto negativeVoicing = chordStep({-3, 60});
    negativeVoicing.chord->inversion = 2;

    // Every expected bass lies in 36..47: a pitch class p lands on 36 + p, so slash bass 7 gives
    // 43 and a voiced 52 (class 4) gives 40. Negative classes wrap upward, so root -1 gives 47 and
    // voiced -3 gives 45; a rest gives 36.
    const std::vector<std::tuple<const char*, Step, int>> cases{
        {"rest", restStep(), 36},
        {"first inversion: lowest voiced note", inverted, 40},
        {"root position: the root", rootEleven, 47},
        {"slash bass", slash, 43},
        {"pinned inversion", pinned, 40},
        {"drawn notes present though empty", drawnEmpty, 38},
        {"inverted but nothing voiced: the root", invertedUnvoiced, 38},
        {"negative root", negativeRoot, 47},
        {"negative voiced note", negativeVoicing, 45},
    };
    for (const auto& [name, step, expected] : cases)
        EXPECT_EQ(bassOnlyNote(step), expected) << name;
}

// A sounding window is the (start, end) pair in beats over which a step's chord is held for a
// given feel.
TEST(NoteRendering, SoundingWindows)
{
    PlayFeel off;
    PlayFeel legato;
    legato.spanMode = SpanMode::Legato;
    PlayFeel staccato;
    staccato.spanMode = SpanMode::Staccato;
    PlayFeel tenutoLonger;
    tenutoLonger.spanMode = SpanMode::Tenuto;
    tenutoLonger.spanOffset = 1.0f;
    PlayFeel tenutoShorter;
    tenutoShorter.spanMode = SpanMode::Tenuto;
    tenutoShorter.spanOffset = -5.0f; // clamped to -1: half the length
    PlayFeel unknownSpan;
    unknownSpan.spanMode = static_cast<SpanMode>(9);
    unknownSpan.spanOffset = -1.0f;
    PlayFeel offIgnoresOffset;
    offIgnoresOffset.spanOffset = -1.0f;

    // adjacent: two 4-beat steps; withGap: the second starts at tick 576, beat 6, after 2 silent
    // beats; withRest: a 2-beat rest between; shortStep: one beat; overlapping: the second step
    // starts at beat 0, before the first at beat 2.
    const auto adjacent = sequenceOf({chordStep({60}), chordStep({62})});
    const auto withGap = sequenceOf({chordStep({60}), chordStep({62}, 384, 576)});
    const auto withRest = sequenceOf({chordStep({60}), restStep(192), chordStep({62})});
    const auto shortStep = sequenceOf({chordStep({60}, 96)});
    const auto overlapping = sequenceOf({chordStep({60}, 384, 192), chordStep({62}, 384, 0)});

    using Window = std::pair<double, double>;
    // Off and legato hold up to the next step's start minus gap, legato across silence but not
    // across a rest; staccato gives 0.5 beat on a 4-beat step and 0.25 on a 1-beat step; tenuto
    // offset -1 halves the length and +1 is still cut before the next step; a step whose next step
    // starts earlier still sounds 1/32 beat; a bad index gives {0, 0}.
    const std::vector<std::tuple<const char*, Sequence, int, PlayFeel, Window>> cases{
        {"off: just before the next step", adjacent, 0, off, {0.0, 4.0 - gap}},
        {"off: the last step to its end", adjacent, 1, off, {4.0, 8.0}},
        {"off ignores the offset", adjacent, 1, offIgnoresOffset, {4.0, 8.0}},
        {"legato over a silence", withGap, 0, legato, {0.0, 6.0 - gap}},
        {"off stops at the step's end", withGap, 0, off, {0.0, 4.0}},
        {"legato stops at a rest", withRest, 0, legato, {0.0, 4.0 - gap}},
        {"a rest sounds nothing", withRest, 1, legato, {4.0, 4.0}},
        {"staccato on 4 beats", adjacent, 1, staccato, {4.0, 4.5}},
        {"staccato on 1 beat", shortStep, 0, staccato, {0.0, 0.25}},
        {"starts after the next step", overlapping, 0, off, {2.0, 2.0 + 1.0 / 32.0}},
        {"tenuto longer stays below the limit", adjacent, 0, tenutoLonger, {0.0, 4.0 - gap}},
        {"tenuto longer on the last step", adjacent, 1, tenutoLonger, {4.0, 8.0}},
        {"tenuto shorter, offset clamped", adjacent, 1, tenutoShorter, {4.0, 6.0}},
        {"unknown span mode acts as tenuto", adjacent, 1, unknownSpan, {4.0, 6.0}},
        {"index out of range", adjacent, 2, off, {0.0, 0.0}},
        {"negative index", adjacent, -1, off, {0.0, 0.0}},
    };
    for (const auto& [name, sequence, index, feel, expected] : cases)
    {
        const auto window = soundingWindow(sequence, index, feel);
        EXPECT_DOUBLE_EQ(window.first, expected.first) << name;
        EXPECT_DOUBLE_EQ(window.second, expected.second) << name;
    }
}

// With offset -1 a tenuto note on the 8-beat second step (start beat 1) lasts 4 beats, and full
// variation keeps the end within 30 percent of that: between 1 + 2.8 = 3.8 and 1 + 5.2 = 6.2,
// still short of the step's end at beat 9.
TEST(NoteRendering, SpanVariationIsSeededAndBounded)
{
    PlayFeel feel;
    feel.spanMode = SpanMode::Tenuto;
    feel.spanVariation = 1.0f;
    feel.spanOffset = -1.0f; // half length, so the longest variation stays below the step's end
    std::vector<double> ends;
    for (std::uint64_t seed = 0; seed < 40; ++seed)
    {
        const auto sequence = sequenceOf({chordStep({60}, 96), chordStep({60}, 768)}, seed);
        const auto window = soundingWindow(sequence, 1, feel);
        EXPECT_GE(window.second, 1.0 + 4.0 * 0.7);
        EXPECT_LE(window.second, 1.0 + 4.0 * 1.3);
        // The same sequence and seed must give the same window on a second call.
        EXPECT_EQ(window, soundingWindow(sequence, 1, feel));
        ends.push_back(window.second);
    }
    std::sort(ends.begin(), ends.end());
    // Forty seeds give forty different ends, so the variation really depends on the seed.
    EXPECT_EQ(std::unique(ends.begin(), ends.end()) - ends.begin(), 40);
}

TEST(NoteRendering, BlockChordsStrumAndAccent)
{
    const auto sequence = sequenceOf({chordStep({60, 64, 67})});
    struct Case
    {
        float strum;
        std::vector<double> starts; // in note order 60 64 67
        std::vector<int> velocities;
    };
    // Full strum spreads starts 0.1 beat per note, upward for positive and downward for negative
    // strum, and adds 8 to the velocity of the first note to sound; both scale with the strum, so
    // 0.5 gives 0.05-beat spacing and +4. Values past ±1 act as ±1. Every note still ends with the
    // step at beat 4.
    const std::vector<Case> cases{
        {0.0f, {0.0, 0.0, 0.0}, {96, 96, 96}},   {1.0f, {0.0, 0.1, 0.2}, {104, 96, 96}},
        {-1.0f, {0.2, 0.1, 0.0}, {96, 96, 104}}, {0.5f, {0.0, 0.05, 0.1}, {100, 96, 96}},
        {0.3f, {0.0, 0.03, 0.06}, {98, 96, 96}}, // 2.4 rounds to 2
        {4.0f, {0.0, 0.1, 0.2}, {104, 96, 96}},  // clamped to 1
        {-7.0f, {0.2, 0.1, 0.0}, {96, 96, 104}}, // clamped to -1
    };
    for (const Case& c : cases)
    {
        PlayFeel feel;
        feel.strum = c.strum;
        const auto events = render(sequence, feel);
        ASSERT_EQ(events.size(), 3u) << c.strum;
        EXPECT_EQ(notesOf(events), (std::vector<int>{60, 64, 67})) << c.strum;
        for (size_t j = 0; j < 3; ++j)
        {
            // The strum is single precision.
            EXPECT_NEAR(events[j].startBeat, c.starts[j], 1e-8) << c.strum << " note " << j;
            EXPECT_EQ(events[j].endBeat, 4.0) << c.strum;
            EXPECT_EQ(events[j].velocity, c.velocities[j]) << c.strum << " note " << j;
        }
    }
}

// Pitches and velocities are clamped to MIDI's 0..127, and a velocity never reaches 0.
TEST(NoteRendering, VelocitiesAndNotesStayInMidiRange)
{
    // -5 and 130 must come out as 0 and 127, and the +8 accent on velocity 127 must not pass 127.
    auto loud = chordStep({-5, 130});
    loud.velocity = 127;
    auto silent = chordStep({60});
    silent.velocity = 0;
    PlayFeel feel;
    feel.strum = 1.0f;
    const auto events = render(sequenceOf({loud, silent}), feel);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].note, 0);
    EXPECT_EQ(events[0].velocity, 127);
    EXPECT_EQ(events[1].note, 127);
    EXPECT_EQ(events[2].velocity, 8); // a strummed single note is accented too
    feel.strum = 0.0f;
    // Without strum there is no accent, so velocity 0 is raised to 1.
    EXPECT_EQ(render(sequenceOf({silent}), feel).front().velocity, 1);
}

// A rest and a chord step with no voiced notes produce no events even in bass-only mode; they
// still take their 4 beats each, so the one played step starts at beat 8.
TEST(NoteRendering, SkipsRestsUnvoicedStepsAndEmptyWindows)
{
    const auto sequence = sequenceOf({restStep(), chordStep({}), chordStep({60})});
    PlayFeel feel;
    auto events = render(sequence, feel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].startBeat, 8.0);
    feel.bassOnly = true;
    EXPECT_EQ(render(sequence, feel).size(), 1u);

    const NoteEvent kept{1.0, 2.0, 50, 60};
    events = {kept};
    // An empty window (8 to 8), a reversed one (9 to 2) and an empty sequence all append nothing
    // and leave earlier events in place.
    renderEvents(sequence, PlayFeel{}, 8.0, 8.0, events, noLimit);
    renderEvents(sequence, PlayFeel{}, 9.0, 2.0, events, noLimit);
    renderEvents(Sequence{}, PlayFeel{}, 0.0, 100.0, events, noLimit);
    EXPECT_EQ(events, std::vector<NoteEvent>{kept});
}

// The limit counts events already in the vector: one kept event with limit 3 leaves room for two
// new ones, and a vector already past the limit is left as it is, never trimmed.
TEST(NoteRendering, AppendsAndStopsAtTheLimit)
{
    const auto sequence = sequenceOf({chordStep({60, 64, 67}), chordStep({62, 65, 69})});
    const NoteEvent kept{-1.0, -0.5, 40, 50};
    struct Case
    {
        std::vector<NoteEvent> before;
        std::size_t limit;
        std::size_t expectedSize;
    };
    const std::vector<Case> cases{
        {{}, 0, 0}, {{kept}, 1, 1}, {{kept, kept}, 1, 2}, {{kept}, 3, 3}, {{kept}, 100, 7},
    };
    for (const Case& c : cases)
    {
        auto events = c.before;
        renderEvents(sequence, PlayFeel{}, 0.0, 100.0, events, c.limit);
        ASSERT_EQ(events.size(), c.expectedSize) << c.limit;
        for (size_t i = 0; i < c.before.size(); ++i)
            EXPECT_EQ(events[i], kept);
        if (c.expectedSize > c.before.size())
        {
            EXPECT_EQ(events[c.before.size()].note, 60);
        }
    }
}

TEST(NoteRendering, EventsComeStepByStepNotByTime)
{
    // The second step starts first; its events still come after the first step's.
    const auto sequence = sequenceOf({chordStep({60, 64}, 384, 384), chordStep({50}, 384, 0)});
    // Reversed strum makes 64 sound before 60 inside the first step, yet the events keep pitch
    // order within the step.
    PlayFeel feel;
    feel.strum = -1.0f;
    const auto events = render(sequence, feel);
    EXPECT_EQ(notesOf(events), (std::vector<int>{60, 64, 50}));
    EXPECT_GT(events[0].startBeat, events[1].startBeat);
}

// One arpeggio-mode case: the voiced notes of a single 4-beat step and the first pitches expected
// from it.
struct ArpCase
{
    const char* name;
    ArpMode mode;
    std::vector<int> source;
    std::vector<int> expected; // first notes played
};

TEST(NoteRendering, ArpeggioModes)
{
    const std::vector<int> triad{60, 64, 67};
    const std::vector<int> four{60, 64, 67, 71};
    // Up-down and down-up do not repeat the turning note (60 64 67 64 60), converge alternates
    // lowest and highest moving inward, an unknown mode repeats the lowest note, and the voicing
    // is sorted first.
    const std::vector<ArpCase> cases{
        {"up", ArpMode::Up, triad, {60, 64, 67, 60, 64, 67, 60}},
        {"down", ArpMode::Down, triad, {67, 64, 60, 67, 64, 60, 67}},
        {"up-down", ArpMode::UpDown, triad, {60, 64, 67, 64, 60, 64, 67}},
        {"down-up", ArpMode::DownUp, triad, {67, 64, 60, 64, 67, 64, 60}},
        {"converge", ArpMode::Converge, four, {60, 71, 64, 67, 60, 71}},
        {"converge odd", ArpMode::Converge, triad, {60, 67, 64, 60, 67}},
        {"up-down over two", ArpMode::UpDown, {60, 64}, {60, 64, 60, 64}},
        {"single note", ArpMode::Down, {62}, {62, 62, 62}},
        {"unknown mode: lowest", static_cast<ArpMode>(12), triad, {60, 60, 60, 60}},
        {"voicing order does not matter", ArpMode::Up, {67, 60, 64}, {60, 64, 67, 60}},
    };
    for (const ArpCase& c : cases)
    {
        PlayFeel feel;
        feel.arpMode = c.mode;
        // No extra octaves, so the pool is exactly the source notes.
        feel.arpSteps = 0;
        const auto events = render(sequenceOf({chordStep(c.source, 96 * 4)}), feel);
        // At the default sixteenth rate, 4 beats give 16 arpeggio steps.
        ASSERT_EQ(events.size(), 16u) << c.name; // 4 beats of sixteenths
        std::vector<int> played = notesOf(events);
        played.resize(c.expected.size());
        EXPECT_EQ(played, c.expected) << c.name;
    }
}

TEST(NoteRendering, ArpeggioPoolTimingAndGate)
{
    PlayFeel feel;
    feel.arpMode = ArpMode::Up;
    // One repetition at the default distance adds each note 12 higher, so the pool is 60 64 67 72
    // 76 79 and then wraps; 2 beats of sixteenths give 8 notes, each held for half a step (0.125
    // beat) with no accent.
    feel.arpSteps = 1;
    const auto sequence = sequenceOf({chordStep({60, 64, 67}, 192)});
    const auto events = render(sequence, feel);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(notesOf(events), (std::vector<int>{60, 64, 67, 72, 76, 79, 60, 64}));
    for (size_t k = 0; k < events.size(); ++k)
    {
        EXPECT_DOUBLE_EQ(events[k].startBeat, 0.25 * static_cast<double>(k));
        EXPECT_DOUBLE_EQ(events[k].endBeat, 0.25 * static_cast<double>(k) + 0.125);
        EXPECT_EQ(events[k].velocity, 96);
    }

    struct PoolCase
    {
        const char* name;
        std::vector<int> source;
        int distance;
        int steps;
        std::vector<int> pool;
    };
    // The pool is source notes plus the given number of repetitions shifted by the distance each
    // time, clamped to 0..127, deduplicated and sorted: {120, 124} shifted by 12 twice collapses
    // to a single 127, and {5, 9} shifted down once gives -7 and -3, both 0. The distance is
    // clamped to 12 and repetitions to 0..4.
    const std::vector<PoolCase> pools{
        {"distance 0 drops duplicates", {60, 64, 67}, 0, 3, {60, 64, 67}},
        {"past 127 collapses", {120, 124}, 12, 2, {120, 124, 127}},
        {"below 0 collapses", {5, 9}, -12, 1, {0, 5, 9}},
        {"distance clamped to 12", {60}, 40, 2, {60, 72, 84}},
        {"repetitions clamped to 4", {60}, 1, 9, {60, 61, 62, 63, 64}},
        {"negative repetitions: none", {60, 64}, 12, -3, {60, 64}},
    };
    for (const PoolCase& c : pools)
    {
        PlayFeel pf;
        pf.arpMode = ArpMode::Up;
        pf.arpDistance = c.distance;
        pf.arpSteps = c.steps;
        pf.arpRate = ArpRate::ThirtySecond;
        // A 1-beat step at thirty-second rate gives 8 arpeggio steps, enough to see the whole pool
        // of each case and then its wrap.
        const auto played = notesOf(render(sequenceOf({chordStep(c.source, 96)}), pf));
        ASSERT_GE(played.size(), c.pool.size()) << c.name;
        EXPECT_EQ(
            std::vector<int>(played.begin(), played.begin() + static_cast<long>(c.pool.size())),
            c.pool)
            << c.name;
        // The note after the pool must be its first again; the modulo only matters when the pool
        // fills every played step.
        EXPECT_EQ(played[c.pool.size() % played.size()], c.pool.front()) << c.name;
    }
}

// A hundred source notes, 20 to 119, played as one chord on a 1-beat quarter: the pool keeps the
// lowest 64, so the chord ends on 83.
TEST(NoteRendering, ArpeggioPoolHoldsAtMostSixtyFourNotes)
{
    std::vector<int> source;
    for (int n = 20; n < 120; ++n)
        source.push_back(n);
    PlayFeel feel;
    feel.arpMode = ArpMode::Chord;
    feel.arpRate = ArpRate::Quarter;
    const auto events = render(sequenceOf({chordStep(source, 96)}), feel);
    ASSERT_EQ(events.size(), 64u);
    EXPECT_EQ(events.back().note, 83);
}

// Each case gives the rate's step length in beats and the expected note length: gate is a fraction
// of the step, gate 1 or more is cut gap before the next arpeggio step, gate 0 gives 5 percent of
// the step, and an unknown rate acts as sixteenths.
TEST(NoteRendering, ArpeggioRatesGateAndEnd)
{
    struct Case
    {
        ArpRate rate;
        float gate;
        double stepBeats;
        double noteBeats;
    };
    const std::vector<Case> cases{
        {ArpRate::Quarter, 0.5f, 1.0, 0.5},
        {ArpRate::Eighth, 1.0f, 0.5, 0.5 - gap},
        {ArpRate::EighthTriplet, 2.0f, 1.0 / 3.0, 1.0 / 3.0 - gap},
        {ArpRate::Sixteenth, 0.0f, 0.25, 0.25 * 0.05},
        {ArpRate::SixteenthTriplet, 0.5f, 1.0 / 6.0, 1.0 / 12.0},
        {ArpRate::ThirtySecond, 0.5f, 0.125, 0.0625},
        {static_cast<ArpRate>(17), 0.5f, 0.25, 0.125},
    };
    for (const Case& c : cases)
    {
        PlayFeel feel;
        feel.arpMode = ArpMode::Up;
        feel.arpRate = c.rate;
        feel.arpGate = c.gate;
        // 3 beats, then a step right after: the arpeggio stops before it.
        const auto sequence = sequenceOf({chordStep({60, 64}, 288), chordStep({40}, 96)});
        auto events = render(sequence, feel);
        std::erase_if(events, [](const NoteEvent& event) { return event.note == 40; });
        // Arpeggio steps begin at 0, stepBeats, ... while below beat 3, e.g. 9 for eighth
        // triplets; the small subtraction stops an exact quotient such as 3 / 0.5 = 6 from
        // rounding up to 7.
        const auto expectedCount = static_cast<size_t>(std::ceil(3.0 / c.stepBeats - 1e-9));
        ASSERT_EQ(events.size(), expectedCount) << static_cast<int>(c.rate);
        for (size_t k = 0; k < events.size(); ++k)
        {
            const double t = static_cast<double>(k) * c.stepBeats;
            EXPECT_NEAR(events[k].startBeat, t, 1e-9);
            // No note is shorter than 1/64 beat, which matters for gate 0 on sixteenths (0.0125
            // beat), and none passes 3 - gap, where the next step begins.
            EXPECT_NEAR(events[k].endBeat,
                        std::min(3.0 - gap, t + std::max(c.noteBeats, 1.0 / 64.0)), 1e-9);
        }
    }
}

TEST(NoteRendering, ArpeggioChordAndRandomModes)
{
    PlayFeel chord;
    chord.arpMode = ArpMode::Chord;
    chord.arpRate = ArpRate::Quarter;
    // Chord mode plays the whole chord on each arpeggio step: two quarter steps over 2 beats, the
    // second at beat 1.
    const auto chordEvents = render(sequenceOf({chordStep({60, 64, 67}, 192)}), chord);
    EXPECT_EQ(notesOf(chordEvents), (std::vector<int>{60, 64, 67, 60, 64, 67}));
    EXPECT_EQ(chordEvents[3].startBeat, 1.0);

    PlayFeel random;
    random.arpMode = ArpMode::Random;
    random.arpRate = ArpRate::ThirtySecond;
    // Thirty-second rate over a 4-beat step gives 32 random picks from the four notes.
    const auto pattern = [&](std::uint64_t seed)
    {
        return notesOf(render(sequenceOf({chordStep({60, 64, 67, 71})}, seed), random));
    };
    const auto first = pattern(11);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first, pattern(11));
    EXPECT_NE(first, pattern(12));
    for (int note : {60, 64, 67, 71})
        EXPECT_NE(std::find(first.begin(), first.end(), note), first.end()) << note;
    // The pick depends on the arpeggio step, not on where the window starts.
    const auto sequence = sequenceOf({chordStep({60, 64, 67, 71})}, 11);
    // Rendering only beats 2 to 4 must reproduce the second half of the full pattern exactly.
    const auto tail = notesOf(render(sequence, random, 2.0, 4.0));
    EXPECT_EQ(tail, std::vector<int>(first.begin() + 16, first.end()));
}

// Bass-only drops the voicing and the drawn notes: the inverted step sounds 40, and with strum a
// single note still gets the +8 accent (96 to 104) at beat 0.
TEST(NoteRendering, BassOnlyReplacesTheChord)
{
    auto step = chordStep({52, 55, 60});
    step.chord->inversion = 1;
    step.editedNotes = std::vector<EditedNote>{{72, 96, 96}};
    PlayFeel feel;
    feel.bassOnly = true;
    feel.strum = 1.0f;
    auto events = render(sequenceOf({step}), feel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].note, 40);
    EXPECT_EQ(events[0].startBeat, 0.0);
    EXPECT_EQ(events[0].velocity, 104);

    feel.arpMode = ArpMode::Up;
    feel.arpRate = ArpRate::Quarter;
    feel.arpSteps = 1;
    events = render(sequenceOf({step}), feel);
    // With an arpeggio the pool is just the bass plus one octave, 40 and 52, played up twice in 4
    // quarter beats.
    EXPECT_EQ(notesOf(events), (std::vector<int>{40, 52, 40, 52}));
}

TEST(NoteRendering, EditedNotes)
{
    auto step = chordStep({60, 64, 67, 72}, 384);
    // Drawn notes are pitch, offset and length in ticks; notes with the same offset form one
    // strummed group, so 60, 64 and 67 are spread and only the first is accented.
    step.editedNotes = std::vector<EditedNote>{
        {60, 0, 384},  {64, 0, 96}, {67, 0, 96}, // a strummed group
        {72, 192, 48},                           // alone
        {74, 382, 24},                           // inside the last 1/32 beat: not played
    };
    // The following step makes a note reaching the step's end stop gap early, at the chord's own
    // sounding end.
    const auto sequence = sequenceOf({step, chordStep({50})});
    PlayFeel feel;
    feel.strum = 1.0f;
    const auto events = render(sequence, feel);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(notesOf(events), (std::vector<int>{60, 64, 67, 72, 50}));
    const std::vector<std::tuple<double, double, int>> expected{
        {0.0, 4.0 - gap, 104}, // reaches the step's end: the chord's sounding end
        {0.1, 1.0 - gap, 96},  // ends before the step's end
        {0.2, 1.0 - gap, 96},
        {2.0, 2.5 - gap, 104}, // a run of one is accented
    };
    for (size_t e = 0; e < expected.size(); ++e)
    {
        EXPECT_NEAR(events[e].startBeat, std::get<0>(expected[e]), 1e-12) << e;
        EXPECT_NEAR(events[e].endBeat, std::get<1>(expected[e]), 1e-12) << e;
        EXPECT_EQ(events[e].velocity, std::get<2>(expected[e])) << e;
    }

    feel.strum = -1.0f;
    // Reversed strum reverses the group, so 67, rendered third, starts at 0 and carries the
    // accent.
    const auto reversed = render(sequence, feel);
    EXPECT_NEAR(reversed[0].startBeat, 0.2, 1e-12);
    EXPECT_NEAR(reversed[2].startBeat, 0.0, 1e-12);
    EXPECT_EQ(reversed[2].velocity, 104);

    // A very short note still sounds 1/32 beat.
    auto shortNote = chordStep({60}, 384);
    // A 1-tick note would last under 1/96 beat; the expectation raises it to 1/32.
    shortNote.editedNotes = std::vector<EditedNote>{{60, 0, 1}};
    EXPECT_DOUBLE_EQ(render(sequenceOf({shortNote}), PlayFeel{}).front().endBeat, 1.0 / 32.0);

    // An arpeggio plays the voiced notes instead of the drawn ones.
    feel.strum = 0.0f;
    feel.arpMode = ArpMode::Up;
    feel.arpRate = ArpRate::Quarter;
    // Four quarter steps over the 4-beat step play the four voiced notes once each; the drawn 74
    // is not among them.
    const auto arp = render(sequenceOf({step}), feel);
    EXPECT_EQ(notesOf(arp), (std::vector<int>{60, 64, 67, 72}));
}

TEST(NoteRendering, HumaniseOnlyDelaysAndStaysStable)
{
    // Two triads, three events each, so events 0..2 start at beat 0 and 3..5 at beat 4 without
    // humanising.
    const auto sequence = sequenceOf({chordStep({60, 64, 67}), chordStep({62, 65, 69})}, 99);
    PlayFeel exact;
    exact.humanise = 0.0f;
    const auto plain = render(sequence, exact);
    for (const NoteEvent& event : plain)
    {
        EXPECT_TRUE(event.startBeat == 0.0 || event.startBeat == 4.0);
        EXPECT_EQ(event.velocity, 96);
    }

    PlayFeel loose;
    loose.humanise = 5.0f; // capped at 1
    // Humanise only delays starts, by less than 0.04 beat, and moves velocity by at most 18 around
    // 96; ends stay where they were.
    const auto humanised = render(sequence, loose);
    ASSERT_EQ(humanised.size(), plain.size());
    bool anyMoved = false;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const double delay = humanised[i].startBeat - plain[i].startBeat;
        EXPECT_GE(delay, 0.0);
        EXPECT_LT(delay, 0.04);
        EXPECT_LE(std::abs(humanised[i].velocity - 96), 18);
        EXPECT_EQ(humanised[i].endBeat, plain[i].endBeat);
        anyMoved = anyMoved || delay > 0.0 || humanised[i].velocity != 96;
    }
    EXPECT_TRUE(anyMoved);
    loose.humanise = 1.0f;
    // 5 and 1 render identically, so the amount is capped at 1.
    EXPECT_EQ(render(sequence, loose), humanised);

    // A note whose humanised start crosses the window's end belongs to the next window.
    const NoteEvent& second = humanised[3];
    ASSERT_GT(second.startBeat, 4.0);
    // The cut lies after beat 4 but before the delayed start, so the first window must leave this
    // note out and the second must take it.
    const double cut = (4.0 + second.startBeat) / 2.0;
    const auto before = render(sequence, loose, 3.0, cut);
    const auto after = render(sequence, loose, cut, 9.0);
    EXPECT_EQ(std::count(before.begin(), before.end(), second), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), second), 1);
}

// The hashed values are part of what a saved progression sounds like, so they are pinned here.
// The expectations were worked out separately from the splitmix64 stream; a changed salt, shift,
// or order of the step, arpeggio-step and note arguments changes them.
TEST(NoteRendering, HashedRandomnessIsPinnedToSeedAndPosition)
{
    constexpr std::uint64_t seed = 0x0123456789abcdefULL;

    // Humanise on an arpeggio of chords, so step, arpeggio step and note index are all in use.
    PlayFeel loose;
    loose.arpMode = ArpMode::Chord;
    loose.arpRate = ArpRate::Quarter;
    loose.humanise = 0.5f;
    // The window 4 to 8 covers only the second step: four quarter-rate chords of three notes,
    // twelve events, each ending half a beat after its arpeggio step, so e / 3 picks the arpeggio
    // step.
    const auto twoChords = sequenceOf({chordStep({48}), chordStep({60, 64, 67})}, seed);
    const auto events = render(twoChords, loose, 4.0, 8.0);
    const std::vector<std::pair<double, int>> humanised{
        {4.010892556298201, 100}, {4.001647831769924, 104}, {4.014938662812223, 103},
        {5.015290513865836, 87},  {5.003531850642926, 93},  {5.005368112851276, 91},
        {6.0109286497974175, 93}, {6.014821330551395, 97},  {6.018405429754038, 105},
        {7.004596973248328, 92},  {7.003038849154224, 94},  {7.008658863745947, 105},
    };
    ASSERT_EQ(events.size(), humanised.size());
    for (size_t e = 0; e < events.size(); ++e)
    {
        EXPECT_NEAR(events[e].startBeat, humanised[e].first, 1e-12) << e;
        EXPECT_EQ(events[e].velocity, humanised[e].second) << e;
        EXPECT_EQ(events[e].endBeat, 4.0 + static_cast<double>(e / 3) + 0.5) << e;
    }

    PlayFeel random;
    random.arpMode = ArpMode::Random;
    // The rest puts the played chord at step index 1; 2 beats of default sixteenths give 8 random
    // picks.
    const auto afterRest = sequenceOf({restStep(), chordStep({60, 64, 67, 71}, 192)}, seed);
    EXPECT_EQ(notesOf(render(afterRest, random)),
              (std::vector<int>{64, 71, 64, 71, 64, 60, 67, 60}));

    PlayFeel varied;
    varied.spanMode = SpanMode::Tenuto;
    varied.spanOffset = -1.0f;
    varied.spanVariation = 1.0f;
    // Same setup as the span variation test, pinned to one exact end for this seed.
    const auto shortThenLong = sequenceOf({chordStep({60}, 96), chordStep({60}, 768)}, seed);
    EXPECT_NEAR(soundingWindow(shortThenLong, 1, varied).second, 4.959104025042791, 1e-12);
}

// A progression that exercises every way of rendering: overlaps, silences, rests, drawn notes.
Sequence mixedProgression(std::uint64_t seed)
{
    // Builds twelve steps from the seed: about one in eight is a rest of 0.25 to 4 beats; chords
    // have 1 to 5 rising notes from 40..60, last 0.25 to 6 beats, about one in five gets an
    // explicit start up to beat 15 so steps can overlap or leave silence, and about one in four
    // gets drawn notes.
    std::mt19937 random(static_cast<unsigned>(seed));
    auto pick = [&](int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<Step> steps;
    for (int i = 0; i < 12; ++i)
    {
        if (pick(0, 7) == 0)
        {
            steps.push_back(restStep(24 * pick(1, 16)));
            continue;
        }
        std::vector<int> notes;
        for (int n = pick(1, 5), note = pick(40, 60); n > 0; --n, note += pick(1, 7))
            notes.push_back(note);
        auto step = chordStep(notes, 24 * pick(1, 24));
        if (pick(0, 4) == 0)
            step.start = Beats{24 * pick(0, 60)};
        if (pick(0, 3) == 0)
        {
            std::vector<EditedNote> drawn;
            // Drawn notes reuse voiced pitches, start within the first beat and last 0.25 to 2
            // beats; they are sorted by offset and pitch.
            for (int n = pick(1, 5); n > 0; --n)
                drawn.push_back(
                    {notes[static_cast<size_t>(pick(0, static_cast<int>(notes.size()) - 1))],
                     24 * pick(0, 4), 24 * pick(1, 8)});
            std::sort(drawn.begin(), drawn.end(),
                      [](const EditedNote& a, const EditedNote& b)
                      { return std::tie(a.offset, a.pitch) < std::tie(b.offset, b.pitch); });
            step.editedNotes = drawn;
        }
        steps.push_back(step);
    }
    // The sequence seed is derived from, but differs from, the progression's own seed.
    return sequenceOf(steps, seed * 7919);
}

PlayFeel mixedFeel(std::uint64_t seed)
{
    // The +1 keeps this stream apart from the one mixedProgression seeds with the same value.
    std::mt19937 random(static_cast<unsigned>(seed) + 1);
    auto pick = [&](int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    PlayFeel feel;
    feel.strum = static_cast<float>(pick(-4, 4)) / 4.0f;
    // Half the feels leave the arpeggio off; the rest pick any of the seven other modes, and every
    // value drawn here is a valid enum.
    feel.arpMode = static_cast<ArpMode>(pick(0, 1) == 0 ? 0 : pick(1, 7));
    feel.arpRate = static_cast<ArpRate>(pick(0, 5));
    feel.arpGate = static_cast<float>(pick(1, 10)) / 10.0f;
    feel.arpSteps = pick(0, 2);
    feel.humanise = pick(0, 2) == 0 ? 0.0f : static_cast<float>(pick(1, 10)) / 10.0f;
    feel.spanMode = static_cast<SpanMode>(pick(0, 3));
    feel.spanOffset = static_cast<float>(pick(-2, 2)) / 2.0f;
    feel.spanVariation = static_cast<float>(pick(0, 2)) / 2.0f;
    feel.bassOnly = pick(0, 5) == 0;
    return feel;
}

// A strict order over every field, so two event lists holding the same events sort into identical
// vectors.
bool earlier(const NoteEvent& a, const NoteEvent& b)
{
    return std::tie(a.startBeat, a.note, a.endBeat, a.velocity) <
           std::tie(b.startBeat, b.note, b.endBeat, b.velocity);
}

TEST(NoteRendering, BlockChordsSoundInTheirWindows)
{
    // Rendering walks the timing rule once per call; it must agree with the per-step queries.
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        Sequence sequence = mixedProgression(seed);
        PlayFeel feel = mixedFeel(seed);
        // Turning off arpeggio, strum and humanise makes each chord step's single event start and
        // end exactly where its window says.
        feel.arpMode = ArpMode::Off;
        feel.strum = 0.0f;
        feel.humanise = 0.0f;
        feel.bassOnly = true; // one note per chord step, drawn notes ignored
        // Starting at -1 ensures steps that begin at beat 0 fall inside the window.
        const auto events = render(sequence, feel, -1.0, 1000.0);
        size_t e = 0;
        for (int i = 0; i < static_cast<int>(sequence.steps.size()); ++i)
        {
            const Step& step = sequence.steps[static_cast<size_t>(i)];
            if (!step.chord || step.notes.notes.empty())
                continue;
            ASSERT_LT(e, events.size()) << seed;
            const auto window = soundingWindow(sequence, i, feel);
            EXPECT_EQ(events[e].startBeat, window.first) << seed << " step " << i;
            // The window end is raised to at least 1/64 beat after its start, as with a step
            // sounding before the next one begins.
            EXPECT_EQ(events[e].endBeat, std::max(window.second, window.first + 1.0 / 64.0))
                << seed << " step " << i;
            EXPECT_EQ(events[e].note, bassOnlyNote(step));
            ++e;
        }
        EXPECT_EQ(e, events.size()) << seed;
    }
}

TEST(NoteRendering, AdjacentWindowsRenderEveryNoteExactlyOnce)
{
    // Splitting the range into adjacent windows of any size must yield each event once, none lost
    // at a boundary and none repeated.
    for (std::uint64_t seed = 1; seed <= 150; ++seed)
    {
        const Sequence sequence = mixedProgression(seed);
        const PlayFeel feel = mixedFeel(seed);
        // Half a beat past the sequence's length leaves room for notes that humanising delays past
        // the end.
        const double end = sequence.totalBeats() + 0.5;
        auto whole = render(sequence, feel, 0.0, end);
        ASSERT_FALSE(whole.empty()) << seed;

        std::mt19937 random(static_cast<unsigned>(seed) + 2);
        std::vector<NoteEvent> pieces;
        // A zero-length piece leaves from unchanged, so the loop ends only because the other piece
        // kinds always move from forward.
        for (double from = 0.0; from < end;)
        {
            double to = 0.0;
            switch (random() % 3)
            {
            case 0: // a block of 64 samples at 48 kHz and 120 bpm
                to = from + 64.0 / 48000.0 * 2.0;
                break;
            case 1: // exactly on a grid position, where notes start
                to = std::floor(from * 8.0 + 1.0) / 8.0;
                break;
            default:
                to = from + std::uniform_real_distribution<double>(0.0, 1.5)(random);
                break;
            }
            to = std::min(to, end);
            renderEvents(sequence, feel, from, to, pieces, noLimit);
            from = to;
        }
        // Pieces come window by window, not in one step order, so both lists are sorted before
        // comparing.
        std::sort(whole.begin(), whole.end(), earlier);
        std::sort(pieces.begin(), pieces.end(), earlier);
        ASSERT_EQ(pieces, whole) << "seed " << seed;
    }
}

TEST(NoteRendering, TheTimelineFindsTheSameEventsInEveryWindow)
{
    for (std::uint64_t seed = 1; seed <= 150; ++seed)
    {
        const Sequence sequence = mixedProgression(seed);
        const PlayFeel feel = mixedFeel(seed);
        // The timeline is built once and shared by all 80 windows of this seed.
        const auto timeline = timelineOf(sequence);
        const double end = sequence.totalBeats() + 1.0;
        std::mt19937 random(static_cast<unsigned>(seed) + 3);
        for (int w = 0; w < 80; ++w)
        {
            // Windows may start before beat 0 and after the end; half are snapped to the
            // eighth-beat grid, a third may span up to 8 beats and the rest at most 0.1.
            double from = std::uniform_real_distribution<double>(-1.0, end)(random);
            if (w % 2 == 0) // on a grid position, where notes start
                from = std::floor(from * 8.0) / 8.0;
            const double longest = w % 3 == 0 ? 8.0 : 0.1;
            const double to = from + std::uniform_real_distribution<double>(0.0, longest)(random);
            const std::size_t limit = w % 4 == 0 ? 3 : noLimit;
            std::vector<NoteEvent> walked;
            std::vector<NoteEvent> found;
            renderEvents(sequence, feel, from, to, walked, limit);
            renderEvents(sequence, timeline, feel, from, to, found, limit);
            // The comparison is unsorted, and a quarter of windows use a limit of 3, so the
            // timeline path must return the same events in the same order and stop at the same
            // one.
            ASSERT_EQ(found, walked) << "seed " << seed << ", window " << from << " to " << to;
        }
    }
}

} // namespace
} // namespace lumvey
