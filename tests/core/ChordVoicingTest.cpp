#include "core/ChordVoicing.h"

#include "tests/core/TestProgressions.h"
#include "tests/support/LargeProgressions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumvey
{
namespace
{

using Q = ChordQuality;
using Notes = std::vector<int>;

Chord chordOf(int root, ChordQuality quality, std::optional<int> slashBass = std::nullopt)
{
    Chord chord = test::chord(root, quality);
    chord.slashBass = slashBass;
    return chord;
}

VoicingOptions optionsWith(VoicingStyle style, bool addBassNote = false)
{
    VoicingOptions options;
    options.style = style;
    options.addBassNote = addBassNote;
    return options;
}

TEST(ChordVoicing, ChoosesTheCheapestCandidate)
{
    const struct
    {
        const char* name;
        Chord chord;
        std::optional<Notes> previous;
        VoicingOptions options;
        Notes expected;
    } cases[] = {
        {"C, centred", chordOf(0, Q::Major), std::nullopt, {}, {55, 60, 64}},
        {"C, empty previous counts as none", chordOf(0, Q::Major), Notes{}, {}, {55, 60, 64}},
        {"C after the same notes", chordOf(0, Q::Major), Notes{48, 52, 55}, {}, {48, 52, 55}},
        {"Dm7 led from C", chordOf(2, Q::MinorSeventh), Notes{55, 60, 64}, {}, {57, 60, 62, 65}},
        {"G over B", chordOf(7, Q::Major, 11), std::nullopt, {}, {47, 55, 59, 62}},
        {"C with added bass too close",
         chordOf(0, Q::Major),
         std::nullopt,
         optionsWith(VoicingStyle::Close, true),
         {52, 55, 60}},
        {"Cmaj7 drop 2",
         chordOf(0, Q::MajorSeventh),
         std::nullopt,
         optionsWith(VoicingStyle::Drop2),
         {55, 59, 60, 64}},
        {"C9 shell",
         chordOf(0, Q::DominantNinth),
         std::nullopt,
         optionsWith(VoicingStyle::Shell),
         {52, 58, 60}},
        {"C shell of a triad is close",
         chordOf(0, Q::Major),
         std::nullopt,
         optionsWith(VoicingStyle::Shell),
         {55, 60, 64}},
        {"C power", chordOf(0, Q::Power), std::nullopt, {}, {55, 60}},
        {"C rootless of a triad is close",
         chordOf(0, Q::Major),
         std::nullopt,
         optionsWith(VoicingStyle::Rootless),
         {55, 60, 64}},
    };
    for (const auto& c : cases)
    {
        const Voicing previous{c.previous.value_or(Notes{})};
        const Voicing voicing = voiceChord(c.chord, c.previous ? &previous : nullptr, c.options);
        EXPECT_EQ(voicing.notes, c.expected) << c.name;
    }
}

// Pitch classes relative to the root, in the order the voicing plays them.
Notes relativeClasses(const Voicing& voicing, int root)
{
    Notes classes;
    for (const int note : voicing.notes)
        classes.push_back(((note - root) % 12 + 12) % 12);
    return classes;
}

TEST(ChordVoicing, StylesKeepTheirTones)
{
    const struct
    {
        const char* name;
        Chord chord;
        VoicingStyle style;
        std::vector<int> sortedClasses;
    } cases[] = {
        {"shell of a sixth", chordOf(0, Q::Sixth), VoicingStyle::Shell, {0, 4, 9}},
        {"shell of a major seventh", chordOf(2, Q::MajorSeventh), VoicingStyle::Shell, {0, 4, 11}},
        {"shell of an eleventh", chordOf(7, Q::Eleventh), VoicingStyle::Shell, {0, 7, 10}},
        {"rootless dominant seventh",
         chordOf(7, Q::DominantSeventh),
         VoicingStyle::Rootless,
         {4, 7, 10}},
        {"open triad", chordOf(9, Q::Minor), VoicingStyle::Open, {0, 3, 7}},
        {"spread seventh", chordOf(5, Q::MajorSeventh), VoicingStyle::Spread, {0, 4, 7, 11}},
        {"drop 2 of a triad", chordOf(4, Q::Minor), VoicingStyle::Drop2, {0, 3, 7}},
        {"unknown style is close",
         chordOf(0, Q::MajorSeventh),
         static_cast<VoicingStyle>(9),
         {0, 4, 7, 11}},
    };
    for (const auto& c : cases)
    {
        Notes classes =
            relativeClasses(voiceChord(c.chord, nullptr, optionsWith(c.style)), c.chord.root);
        std::sort(classes.begin(), classes.end());
        classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
        EXPECT_EQ(classes, c.sortedClasses) << c.name;
    }
}

TEST(ChordVoicing, StylesLayOutTheirShapes)
{
    // C7 (0 4 7 10) in each style, centred without a previous chord and led from 55 60 64.
    const struct
    {
        VoicingStyle style;
        Notes centred;
        Notes afterC;
    } cases[] = {
        // Open raises the second and fourth tones: 0 7 16 22.
        {VoicingStyle::Open, {48, 55, 64, 70}, {55, 60, 64, 70}},
        // Drop 2 lowers the fifth: -5 0 4 10, here in its last tried inversion.
        {VoicingStyle::Drop2, {55, 58, 60, 64}, {55, 58, 60, 64}},
        // Shell keeps root, third and seventh.
        {VoicingStyle::Shell, {52, 58, 60}, {58, 60, 64}},
        // Rootless drops the root: 4 7 10, in first inversion.
        {VoicingStyle::Rootless, {55, 58, 64}, {55, 58, 64}},
        // Spread raises all but the root: 0 16 19 22.
        {VoicingStyle::Spread, {48, 58, 64, 67}, {48, 55, 58, 64}},
    };
    const Voicing previous{{55, 60, 64}};
    const Chord chord = chordOf(0, Q::DominantSeventh);
    for (const auto& c : cases)
    {
        const auto options = optionsWith(c.style);
        EXPECT_EQ(voiceChord(chord, nullptr, options).notes, c.centred)
            << voicingStyleName(c.style);
        EXPECT_EQ(voiceChord(chord, &previous, options).notes, c.afterC)
            << voicingStyleName(c.style);
    }
}

TEST(ChordVoicing, EmptyWindowFallsBackToRootPositionAtTheLowEnd)
{
    // A low end above the high end leaves no window for any candidate.
    const VoicingOptions inverted{72, 36, VoicingStyle::Close, false, 0};
    const VoicingOptions withBass{72, 36, VoicingStyle::Close, true, 0};
    const struct
    {
        const char* name;
        Chord chord;
        VoicingOptions options;
        Notes expected;
    } cases[] = {
        {"C on the first C at or above 72", chordOf(0, Q::Major), inverted, {72, 76, 79}},
        {"A minor seventh", chordOf(9, Q::MinorSeventh), inverted, {81, 84, 88, 91}},
        // The slash bass still goes below; it is never more than 11 under the low end here.
        {"C over E", chordOf(0, Q::Major, 4), inverted, {64, 72, 76, 79}},
        {"C over A", chordOf(0, Q::Major, 9), inverted, {69, 72, 76, 79}},
        // The added bass belongs to the candidate search only.
        {"added bass", chordOf(0, Q::Major), withBass, {72, 76, 79}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceChord(c.chord, nullptr, c.options).notes, c.expected) << c.name;
}

TEST(ChordVoicing, OpenAndSpreadReachWiderThanClose)
{
    const Chord chord = chordOf(0, Q::MajorSeventh);
    const auto span = [&](VoicingStyle style)
    {
        const auto notes = voiceChord(chord, nullptr, optionsWith(style)).notes;
        return notes.back() - notes.front();
    };
    EXPECT_LE(span(VoicingStyle::Close), 14);
    EXPECT_GT(span(VoicingStyle::Open), 14);
    EXPECT_GT(span(VoicingStyle::Spread), span(VoicingStyle::Close));
}

TEST(ChordVoicing, StoredInversionIsTheOnlyOneTried)
{
    // From 48 52 55 the root position would cost nothing; the pinned second inversion is kept.
    const Voicing previous{{48, 52, 55}};
    const struct
    {
        int inversion;
        bool pinned;
        std::optional<int> slash;
        Notes expected;
    } cases[] = {
        {5, true, std::nullopt, {43, 48, 52}},
        {2, false, std::nullopt, {43, 48, 52}},
        {-1, false, std::nullopt, {43, 48, 52}},
        {0, true, std::nullopt, {48, 52, 55}},
        {1, false, std::nullopt, {52, 55, 60}},
        // A slash chord stays in root position and gains its bass below.
        {0, false, 4, {40, 48, 52, 55}},
        {0, false, 2, {38, 48, 52, 55}},
    };
    for (const auto& c : cases)
    {
        Chord chord = chordOf(0, Q::Major, c.slash);
        chord.inversion = c.inversion;
        chord.inversionPinned = c.pinned;
        EXPECT_EQ(voiceChord(chord, &previous, VoicingOptions{}).notes, c.expected)
            << c.inversion << (c.pinned ? " pinned" : "");
    }
}

Chord pinnedIn(int inversion, Chord chord)
{
    chord.inversion = inversion;
    chord.inversionPinned = true;
    return chord;
}

TEST(ChordVoicing, AddedBassSoundsAnOctaveOrLessUnderTheChord)
{
    const auto withBass = optionsWith(VoicingStyle::Close, true);
    const struct
    {
        const char* name;
        Chord chord;
    } cases[] = {
        {"C in root position", pinnedIn(0, chordOf(0, Q::Major))},
        {"A minor in root position", pinnedIn(0, chordOf(9, Q::Minor))},
        {"G7 in root position", pinnedIn(0, chordOf(7, Q::DominantSeventh))},
        {"C in second inversion", pinnedIn(2, chordOf(0, Q::Major))},
        {"F minor in second inversion", pinnedIn(2, chordOf(5, Q::Minor))},
        {"Cmaj7 in third inversion", pinnedIn(3, chordOf(0, Q::MajorSeventh))},
        {"D7 in third inversion", pinnedIn(3, chordOf(2, Q::DominantSeventh))},
        {"G over B", chordOf(7, Q::Major, 11)},
        {"C over E", chordOf(0, Q::Major, 4)},
        {"C over G", chordOf(0, Q::Major, 7)},
        {"D over F sharp", chordOf(2, Q::Major, 6)},
        {"A minor over C", chordOf(9, Q::Minor, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto notes = voiceChord(c.chord, nullptr, withBass).notes;
        ASSERT_GE(notes.size(), 3u);
        const int bass = c.chord.slashBass.value_or(c.chord.root);
        EXPECT_EQ(relativeClasses(Voicing{{notes.front()}}, bass), Notes{0});
        EXPECT_GE(notes[1] - notes[0], 5);
        EXPECT_LE(notes[1] - notes[0], 12);
    }
}

TEST(ChordVoicing, AddedBassStaysAwayFromTheChordAndCountsInTheCost)
{
    const auto withBass = optionsWith(VoicingStyle::Close, true);
    const struct
    {
        const char* name;
        Chord chord;
        Notes expected;
    } cases[] = {
        // The root lies only 4 under the third and is not added.
        {"C in first inversion", pinnedIn(1, chordOf(0, Q::Major)), {52, 55, 60}},
        // 55 60 65 gains C at 48 and still beats 53 55 60 with C at 48 (span 17 against 12).
        {"Csus4", chordOf(0, Q::Sus4), {48, 55, 60, 65}},
        // With its root an octave under it, the root position costs more than 59 62 67, under
        // which the root would stand only 4 below.
        {"G", chordOf(7, Q::Major), {59, 62, 67}},
        // The slash bass is the added bass; it is not added twice.
        {"G over B", chordOf(7, Q::Major, 11), {47, 55, 59, 62}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceChord(c.chord, nullptr, withBass).notes, c.expected) << c.name;
}

TEST(ChordVoicing, OctaveShiftMovesTheRegister)
{
    VoicingOptions options;
    options.octaveShift = 1;
    EXPECT_EQ(voiceChord(chordOf(0, Q::Major), nullptr, options).notes, (Notes{67, 72, 76}));
    options.octaveShift = -1;
    EXPECT_EQ(voiceChord(chordOf(0, Q::Major), nullptr, options).notes, (Notes{43, 48, 52}));
}

TEST(ChordVoicing, NotesStayMidiNotes)
{
    const struct
    {
        const char* name;
        Chord chord;
        VoicingOptions options;
        Notes expected;
    } cases[] = {
        // The slash bass would be -3: it moves up an octave.
        {"slash bass below 0",
         chordOf(0, Q::Major, 9),
         {24, 36, VoicingStyle::Close, false, -2},
         {0, 4, 7, 9}},
        // Moved up, the bass doubles the fifth and goes.
        {"slash bass doubling",
         chordOf(0, Q::Major, 7),
         {24, 36, VoicingStyle::Close, false, -2},
         {0, 4, 7}},
        // No candidate reaches this window; the fallback lands above 127 and comes down.
        {"window above the top",
         chordOf(0, Q::Major),
         {108, 120, VoicingStyle::Close, false, 2},
         {120, 124, 127}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceChord(c.chord, nullptr, c.options).notes, c.expected) << c.name;

    // Across every chord, style and extreme register the notes are ascending, distinct MIDI
    // notes, and never empty.
    for (const auto style : allVoicingStyles())
        for (const int shift : {-4, -2, 0, 2, 4})
            for (const auto quality : allChordQualities())
                for (const bool addBass : {false, true})
                {
                    const VoicingOptions options{24, 108, style, addBass, shift};
                    const auto notes = voiceChord(chordOf(11, quality, 1), nullptr, options).notes;
                    ASSERT_FALSE(notes.empty());
                    EXPECT_GE(notes.front(), 0);
                    EXPECT_LE(notes.back(), 127);
                    EXPECT_TRUE(std::adjacent_find(notes.begin(), notes.end(),
                                                   std::greater_equal<>()) == notes.end());
                }
}

TEST(ChordVoicing, RevoicesAProgressionInOrder)
{
    Sequence sequence;
    Step first;
    first.chord = chordOf(0, Q::Major);
    Step rest;
    rest.notes.notes = {1, 2, 3};
    rest.editedNotes = std::vector<EditedNote>{{60, 0, 96}};
    Step third;
    third.chord = chordOf(2, Q::MinorSeventh);
    Step drawn;
    drawn.chord = chordOf(7, Q::Major);
    drawn.notes.notes = {40, 80};
    drawn.editedNotes = std::vector<EditedNote>{{40, 0, 96}, {80, 0, 96}};
    Step last;
    last.chord = chordOf(0, Q::Major);
    sequence.steps = {first, rest, third, drawn, last};
    sequence.source = 2;
    sequence.sourceLabel = "Model";

    revoiceSequence(sequence, VoicingOptions{});

    const VoicingOptions options;
    const auto& steps = sequence.steps;
    EXPECT_EQ(steps[0].notes.notes, (Notes{55, 60, 64}));
    EXPECT_TRUE(steps[1].notes.notes.empty());
    EXPECT_FALSE(steps[1].editedNotes);
    // The rest does not break the chain: the third step follows the first.
    EXPECT_EQ(steps[2].notes.notes, (Notes{57, 60, 62, 65}));
    EXPECT_EQ(steps[3].notes.notes, (Notes{40, 80}));
    EXPECT_TRUE(steps[3].editedNotes);
    const Voicing drawnNotes{{40, 80}};
    EXPECT_EQ(steps[4].notes, voiceChord(chordOf(0, Q::Major), &drawnNotes, options));
    EXPECT_EQ(sequence.source, 2);
    EXPECT_EQ(sequence.sourceLabel, "Model");

    // Voicing again with the same options changes nothing.
    const Sequence once = sequence;
    revoiceSequence(sequence, options);
    EXPECT_EQ(sequence, once);
}

// Every edit re-voices the whole progression, so the search leaves a candidate as soon as it can
// no longer cost less than the best so far. It must choose exactly what summing every
// candidate's whole cost chose: these fingerprints of 1,000 chords of every quality, inversion
// and slash bass, voiced in every style, wide and narrow ranges, with and without an added bass,
// were taken from that plain search.
TEST(ChordVoicing, LongProgressionsKeepTheVoicingsOfThePlainSearch)
{
    Sequence sequence;
    for (int i = 0; i < 1000; ++i)
    {
        Step step;
        if (i % 13 != 12)
        {
            Chord chord = chordOf(i * 7 % 12, static_cast<ChordQuality>(i % 34));
            chord.inversion = i % 4;
            chord.inversionPinned = i % 5 == 0;
            if (i % 9 == 0)
                chord.slashBass = i * 5 % 12;
            step.chord = chord;
        }
        sequence.steps.push_back(step);
    }
    const auto fingerprint = [](const Sequence& voiced)
    {
        std::uint64_t hash = 1469598103934665603ull;
        const auto add = [&](std::uint64_t value)
        {
            hash = (hash ^ value) * 1099511628211ull;
        };
        for (const auto& step : voiced.steps)
        {
            for (const int note : step.notes.notes)
                add(static_cast<std::uint64_t>(note + 1));
            add(0xFF);
        }
        return hash;
    };

    const struct
    {
        VoicingStyle style;
        bool addBassNote;
        int rangeLow;
        int rangeHigh;
        int octaveShift;
        std::uint64_t fingerprint;
    } cases[] = {
        {VoicingStyle::Close, false, 36, 72, 0, 0x3d17d15f061a3f2dull},
        {VoicingStyle::Open, true, 36, 72, 0, 0x1b4b9a7de91abb98ull},
        {VoicingStyle::Drop2, false, 36, 72, 0, 0x4c84bc93904693dcull},
        {VoicingStyle::Shell, true, 36, 72, 0, 0x6c1ac096aafddbf6ull},
        {VoicingStyle::Rootless, false, 36, 72, 0, 0xf6dfb37a257e379aull},
        {VoicingStyle::Spread, true, 36, 72, 0, 0xae8b5e0d942f98daull},
        {VoicingStyle::Close, true, 50, 60, -1, 0xa3379887ac2d62f9ull},
        {VoicingStyle::Drop2, true, 24, 96, 1, 0x7ac621b323b11c04ull},
        {VoicingStyle::Spread, false, 60, 64, 0, 0xca9fae84bc33ad13ull},
    };
    for (const auto& c : cases)
    {
        VoicingOptions options;
        options.style = c.style;
        options.addBassNote = c.addBassNote;
        options.rangeLow = c.rangeLow;
        options.rangeHigh = c.rangeHigh;
        options.octaveShift = c.octaveShift;
        auto voiced = sequence;
        revoiceSequence(voiced, options);
        EXPECT_EQ(fingerprint(voiced), c.fingerprint)
            << voicingStyleName(c.style) << " " << c.rangeLow << ".." << c.rangeHigh;
    }
}

// A long progression is voiced from what the same chord after the same notes was voiced as before
// in it: exactly what voicing each chord from the one before gives, in a progression that repeats
// itself, in one that hardly does (beyond what is kept of it), with drawn notes and rests.
TEST(ChordVoicing, ALongProgressionIsVoicedAsChordAfterChord)
{
    const auto chordByChord = [](Sequence sequence, const VoicingOptions& options)
    {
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
                step.notes = voiceChord(*step.chord, previous, options);
            previous = &step.notes;
        }
        return sequence;
    };

    auto repeating = test::largeProgression(10'923);
    Sequence varied;
    std::uint64_t state = 20261214;
    const auto next = [&state](int below)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(below));
    };
    for (int i = 0; i < 6'000; ++i)
    {
        Step step;
        if (next(9) != 0)
        {
            Chord chord = chordOf(next(12), static_cast<ChordQuality>(next(34)));
            chord.inversion = next(4);
            chord.inversionPinned = next(2) == 0;
            if (next(5) == 0)
                chord.slashBass = next(12);
            step.chord = chord;
            if (next(40) == 0)
            {
                step.notes.notes = {36 + next(24), 60 + next(24)};
                step.editedNotes = std::vector<EditedNote>{{step.notes.notes[0], 0, 96}};
            }
        }
        varied.steps.push_back(step);
    }

    for (const auto* sequence : {&repeating, &varied})
        for (const auto style : allVoicingStyles())
        {
            SCOPED_TRACE(voicingStyleName(style));
            const auto options = optionsWith(style, style == VoicingStyle::Drop2);
            auto voiced = *sequence;
            revoiceSequence(voiced, options);
            EXPECT_TRUE(voiced == chordByChord(*sequence, options))
                << (sequence == &repeating ? "repeating" : "varied");
        }
}

TEST(ChordVoicing, StyleNames)
{
    const std::vector<std::string_view> names{"Close", "Open",     "Drop 2",
                                              "Shell", "Rootless", "Spread"};
    const auto styles = allVoicingStyles();
    ASSERT_EQ(styles.size(), names.size());
    for (size_t i = 0; i < styles.size(); ++i)
    {
        EXPECT_EQ(static_cast<size_t>(styles[i]), i);
        EXPECT_EQ(voicingStyleName(styles[i]), names[i]);
    }
    EXPECT_EQ(voicingStyleName(static_cast<VoicingStyle>(7)), "Close");
    EXPECT_EQ(voicingStyleName(static_cast<VoicingStyle>(-1)), "Close");
}

} // namespace
} // namespace lumvey
