/*
 * Tests for turning a Sequence into a juce::ValueTree and back, sometimes through single-line XML
 * text. Random progressions must survive that round trip, and stepsShapeOf must predict the
 * written steps' bytes, element and attribute counts, longest escaped value and names without
 * writing them. Other tests pin the exact attribute names and encodings and how out-of-range
 * header and step values are clamped or wrapped. They also pin which steps make readSequence
 * return a Refusal instead of a Sequence, and show that fromValueTree gives a default Sequence in
 * every refused or foreign case. The sequenceTree and readWithHeader helpers build trees by hand,
 * so the reader meets texts the writer would never produce.
 */
#include "plugin/SequenceState.h"

#include "plugin/RandomProgressions.h"
#include "plugin/StateLimits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace lumvey
{
namespace
{

using ::testing::ElementsAre;

// Through the XML text, as a saved state travels.
juce::ValueTree throughXml(const juce::ValueTree& tree)
{
    // A single-line text must contain no raw line break, so any line break inside a value, such as
    // a roman text, has to come out escaped.
    const auto text = tree.createXml()->toString(juce::XmlElement::TextFormat().singleLine());
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    const auto xml = juce::parseXML(text);
    // If parsing fails, an invalid tree comes back, and fromValueTree turns it into a default
    // Sequence, so the comparison that follows fails instead of crashing.
    return xml ? juce::ValueTree::fromXml(*xml) : juce::ValueTree{};
}

// The fixed seed makes the 256 cases repeatable. The index i goes to randomSequence along with the
// generator.
TEST(SequenceState, RandomProgressionsComeBackEqualWithTheirStartsMadeExplicit)
{
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 16 * 16; ++i)
    {
        const auto original = test::randomSequence(random, i);
        auto expected = original;
        // Reading gives every step an explicit start, so the expected value has its implied starts
        // filled in before the comparison.
        materialiseStepStarts(expected);

        const auto restored = state::fromValueTree(throughXml(state::toValueTree(original)));
        ASSERT_EQ(restored, expected) << "case " << i;
        // Saving what was restored gives the same tree again.
        EXPECT_TRUE(state::toValueTree(restored).isEquivalentTo(state::toValueTree(expected)));
    }
}

// What the steps add to a saved state's document, counted without writing them, is exactly what
// is written, for random steps, whose starts follow the others or not, and for the longest each
// value can be written: the widest numbers, texts of characters the writer escapes (or where the
// framework's string ends), lists of the widest items.
TEST(SequenceState, TheStepsElementsAreCountedAsWritten)
{
    // The lowest int has the longest decimal form, eleven characters counting its minus sign, so
    // it makes every numeric attribute as wide as it can be.
    constexpr int lowest = std::numeric_limits<int>::min();
    std::mt19937_64 random(20261214);
    std::vector<std::vector<Step>> progressions(8);
    // 200 random steps are dealt round-robin into the first four progressions, 50 each.
    for (int i = 0; i < 200; ++i)
        progressions[static_cast<std::size_t>(i) % 4].push_back(test::randomStep(random));

    Step widest;
    // Every numeric chord field is set to the lowest int, the quality by casting it, so each field
    // is written at its greatest width.
    widest.chord = Chord{lowest, static_cast<ChordQuality>(lowest), lowest, true, lowest, ""};
    widest.start = Beats{lowest};
    widest.duration = Beats{lowest};
    widest.velocity = lowest;
    // 300 items of the widest number in both lists make the longest list values.
    widest.notes.notes.assign(300, lowest);
    widest.editedNotes = std::vector<EditedNote>(300, EditedNote{lowest, lowest, lowest});
    // Each text makes one more widest step in progressions[4]. Together they cover characters the
    // XML writer escapes, control bytes, embedded NULs and byte runs of various shapes.
    for (const std::string& roman :
         {std::string(64, '"'), std::string(64, '&'), std::string(64, '\x01'),
          std::string("<>^`\t\n\r\x7F"), std::string("I\0V", 3), std::string("\xF4\x8F\xBF\xBF"),
          std::string("\xDF\xBF\xDF\xBF"), std::string("\xFF\xFE\x80"),
          std::string("b\xE2\x99\xAD\0VII", 7)})
    {
        // Only the roman text changes between the nine steps, so each one is pushed as a copy with
        // its own text.
        widest.chord->roman = roman;
        progressions[4].push_back(widest);
    }
    // A rest, a chord without drawn notes and one with an empty list of them: fewer attributes
    // and names.
    progressions[5] = {Step{}};
    progressions[6] = {test::randomStep(random)};
    // The chord here is engaged but default, and editedNotes is absent. In progressions[7] the
    // list is present but empty, so the two differ only in whether that attribute is written.
    progressions[6].front().chord = Chord{};
    progressions[6].front().editedNotes.reset();
    progressions[7] = progressions[6];
    progressions[7].front().editedNotes = std::vector<EditedNote>{};

    // The value as the writer writes it.
    const auto writtenLength = [](const juce::String& value)
    {
        juce::XmlElement element("v");
        element.setAttribute("n", value);
        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        return element.toString(format).getNumBytesAsUTF8() - std::strlen("<v n=\"\"/>");
    };
    for (std::size_t p = 0; p < progressions.size(); ++p)
    {
        SCOPED_TRACE(p);
        Sequence sequence;
        sequence.steps = progressions[p];
        const auto xml = state::toValueTree(sequence).createXml();
        // This is the same headerless single-line format that the shape's byte count has to match.
        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        std::size_t text = 0;
        int attributes = 0;
        int mostAttributes = 0;
        std::size_t longestValue = 0;
        std::set<std::string> names;
        // Only the Step children are counted. The root element's own attributes are not part of
        // the steps' shape.
        for (const auto* written : xml->getChildIterator())
        {
            text += written->toString(format).getNumBytesAsUTF8();
            attributes += written->getNumAttributes();
            mostAttributes = std::max(mostAttributes, written->getNumAttributes());
            names.insert(written->getTagName().toStdString());
            for (int a = 0; a < written->getNumAttributes(); ++a)
            {
                longestValue = std::max(longestValue, writtenLength(written->getAttributeValue(a)));
                names.insert(written->getAttributeName(a).toStdString());
            }
        }

        // stepsShapeOf works from the steps alone. Each count it gives must equal the one measured
        // from the written XML.
        const auto shape = state::stepsShapeOf(sequence.steps);
        EXPECT_EQ(shape.textBytes, text);
        EXPECT_EQ(shape.elements, xml->getNumChildElements());
        EXPECT_EQ(shape.attributes, attributes);
        EXPECT_EQ(shape.mostAttributes, mostAttributes);
        EXPECT_EQ(shape.longestValue, longestValue);
        EXPECT_EQ(std::set<std::string>(shape.names.begin(), shape.names.end()), names);
        // Besides holding the same set, the names list must be the same size, so it holds no name
        // twice.
        EXPECT_EQ(shape.names.size(), names.size());
    }
}

// This fixes the exact attribute names, their order and their texts. The quality DominantSeventh
// is written as 10, and each drawn note is written as note@start+length.
TEST(SequenceState, WritesTheFormatsOwnNamesAndEncodings)
{
    Sequence sequence;
    sequence.key = {3, Mode::Dorian};
    sequence.seed = std::numeric_limits<std::uint64_t>::max();
    Step chordStep;
    chordStep.chord = Chord{7, ChordQuality::DominantSeventh, 1, true, 11, "V7"};
    chordStep.notes.notes = {48, 55, 64};
    chordStep.editedNotes = std::vector<EditedNote>{{60, 0, 96}, {64, 48, 24}};
    Step rest;
    rest.duration = Beats{192};
    sequence.steps = {chordStep, rest};

    const auto xml = state::toValueTree(sequence).createXml();
    EXPECT_EQ(xml->getTagName(), "LumveySequence");
    EXPECT_EQ(xml->getStringAttribute("version"), "3");
    // The largest 64-bit unsigned seed is written in full as decimal.
    EXPECT_EQ(xml->getStringAttribute("seed"), "18446744073709551615");
    EXPECT_EQ(xml->getStringAttribute("keyMode"), "1");

    const auto* first = xml->getChildElement(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTagName(), "Step");
    juce::StringArray names;
    for (int i = 0; i < first->getNumAttributes(); ++i)
        names.add(first->getAttributeName(i) + "=" + first->getAttributeValue(i));
    // The default step length is 384 ticks and the default velocity is 96. Both are written even
    // though the step never set them.
    EXPECT_EQ(
        names.joinIntoString(" "),
        "ghost=0 startTicks=0 durationTicks=384 velocity=96 root=7 quality=10 inversion=1 "
        "inversionPinned=1 slashBass=11 roman=V7 notes=48,55,64 editedNotes=60@0+96,64@48+24");

    const auto* second = xml->getChildElement(1);
    ASSERT_NE(second, nullptr);
    names.clear();
    for (int i = 0; i < second->getNumAttributes(); ++i)
        names.add(second->getAttributeName(i) + "=" + second->getAttributeValue(i));
    // The rest gets startTicks 384, the end of the step before it, even though none was set. It
    // has no chord or editedNotes attributes, yet still writes an empty notes attribute.
    EXPECT_EQ(names.joinIntoString(" "),
              "ghost=1 startTicks=384 durationTicks=192 velocity=96 notes=");
}

// A stored "LumveySequence" with one attribute set to a text.
Sequence readWithHeader(const juce::Identifier& name, const juce::String& text, int steps = 1)
{
    // The tree is built directly, without toValueTree, so any text can reach the reader. The steps
    // carry no attributes of their own, and there is one by default.
    juce::ValueTree tree(state::ids::LumveySequence);
    tree.setProperty(name, text, nullptr);
    for (int i = 0; i < steps; ++i)
        tree.appendChild(juce::ValueTree(state::ids::Step), nullptr);
    return state::fromValueTree(tree);
}

// Expected results include keyTonic wrapping into 0..11 (-1 gives 11, 25 gives 1, the lowest int
// gives 4) and bpm clamping into 40..220. In bpm, leading spaces and trailing text are ignored,
// and an empty text reads as 0 and becomes 40. Text that is not a number gives 0, and genre "3.9"
// is cut down to 3. The other clamps are keyMode 0..13, genre 0..10, numerator 1..16, denominator
// at most 16, source 0..5 and loopStart at least 0. loopEnd is kept as written.
TEST(SequenceState, HeaderAttributesAreHeldToTheirLimits)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        // Every field is read out as long long, so a single expected column can cover ints and
        // enums.
        std::function<long long(const Sequence&)> field;
        long long expected;
    };
    const auto tonic = [](const Sequence& s)
    {
        return s.key.tonic;
    };
    const auto mode = [](const Sequence& s)
    {
        return static_cast<int>(s.key.mode);
    };
    const auto genre = [](const Sequence& s)
    {
        return static_cast<int>(s.genre);
    };
    const auto bpm = [](const Sequence& s)
    {
        return s.bpm;
    };
    const auto numerator = [](const Sequence& s)
    {
        return s.timeSignature.numerator;
    };
    const auto denominator = [](const Sequence& s)
    {
        return s.timeSignature.denominator;
    };
    const auto source = [](const Sequence& s)
    {
        return s.source;
    };
    const auto loopStart = [](const Sequence& s)
    {
        return s.loopStart;
    };
    const auto loopEnd = [](const Sequence& s)
    {
        return s.loopEnd;
    };
    const Case cases[] = {
        {"keyTonic", "-1", tonic, 11},
        {"keyTonic", "25", tonic, 1},
        {"keyTonic", "-2147483648", tonic, 4},
        {"keyTonic", "seven", tonic, 0},
        {"keyMode", "14", mode, 13},
        {"keyMode", "-1", mode, 0},
        {"genre", "11", genre, 10},
        {"genre", "3.9", genre, 3},
        {"bpm", "300", bpm, 220},
        {"bpm", "12", bpm, 40},
        {"bpm", " 150 bpm", bpm, 150},
        {"bpm", "", bpm, 40},
        {"bpm", "99999999999999999999999", bpm, 220},
        {"bpm", "-99999999999999999999999", bpm, 40},
        {"timeSigNumerator", "0", numerator, 1},
        {"timeSigNumerator", "17", numerator, 16},
        {"timeSigDenominator", "3", denominator, 3},
        {"timeSigDenominator", "64", denominator, 16},
        {"source", "9", source, 5},
        {"source", "-4", source, 0},
        {"loopStart", "-3", loopStart, 0},
        {"loopEnd", "9", loopEnd, 9},
        {"loopEnd", "-7", loopEnd, -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.field(readWithHeader(c.attribute, c.text)), c.expected)
            << c.attribute << " = \"" << c.text << "\"";

    // Absent attributes take the defaults: a restored progression, not a new one.
    const auto bare = readWithHeader("unknownAttribute", "x");
    // A tree without header attributes takes these defaults: bpm 110, loopEnd -1, seed 0 and a
    // Restored source.
    EXPECT_EQ(bare.key, Key{});
    EXPECT_EQ(bare.bpm, 110);
    EXPECT_EQ(bare.timeSignature, TimeSignature{});
    EXPECT_EQ(bare.source, static_cast<int>(SequenceSource::Restored));
    EXPECT_EQ(bare.loopStart, 0);
    EXPECT_EQ(bare.loopEnd, -1);
    EXPECT_EQ(bare.seed, 0u);
}

// The cases expect decimal digits to be read up to the first non-digit, saturating at the largest
// value. Text starting with a space, a minus sign or a letter gives 0.
TEST(SequenceState, TheSeedIsReadAsAnUnsignedDecimalNumber)
{
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::numeric_limits<std::uint64_t>::max()},
        {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()},
        {"12345abc", 12345},
        {" 5", 0},
        {"-1", 0},
        {"x", 0},
        {"", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readWithHeader(state::ids::seed, text).seed, expected) << text;
}

TEST(SequenceState, TheLoopStartStaysOnAStep)
{
    // With four steps, a loopStart of 9 is pulled down to the last index, 3. With no steps it
    // becomes 0.
    EXPECT_EQ(readWithHeader(state::ids::loopStart, "9", 4).loopStart, 3);
    EXPECT_EQ(readWithHeader(state::ids::loopStart, "2", 4).loopStart, 2);
    EXPECT_EQ(readWithHeader(state::ids::loopStart, "5", 0).loopStart, 0);
}

// A "LumveySequence" holding the given steps, each a list of attribute name and text pairs.
juce::ValueTree sequenceTree(
    std::initializer_list<std::initializer_list<std::pair<const char*, const char*>>> steps)
{
    juce::ValueTree tree(state::ids::LumveySequence);
    for (const auto& attributes : steps)
    {
        juce::ValueTree step(state::ids::Step);
        for (const auto& [name, text] : attributes)
            step.setProperty(juce::Identifier(name), juce::String::fromUTF8(text), nullptr);
        tree.appendChild(step, nullptr);
    }
    return tree;
}

// This overload takes std::string texts, so a case can build long or computed values at run time.
// The one above takes literals.
juce::ValueTree
sequenceTree(const std::vector<std::vector<std::pair<const char*, std::string>>>& steps)
{
    juce::ValueTree tree(state::ids::LumveySequence);
    for (const auto& attributes : steps)
    {
        juce::ValueTree step(state::ids::Step);
        for (const auto& [name, text] : attributes)
            step.setProperty(juce::Identifier(name), juce::String::fromUTF8(text.c_str()), nullptr);
        tree.appendChild(step, nullptr);
    }
    return tree;
}

// Expected results: a negative start becomes 0, zero duration and velocity become 1, and velocity
// 500 becomes 127. Root wraps mod 12 (-1 gives 11, 14 gives 2), and an out-of-range quality falls
// back to Power or Major. A slash bass of -5 is dropped, while 14 wraps to 2, and inversionPinned
// accepts "TRUE" and rejects "no".
TEST(SequenceState, StepAttributesAreHeldToTheirLimits)
{
    const auto read = state::fromValueTree(sequenceTree({
        {{"startTicks", "-50"},
         {"durationTicks", "0"},
         {"velocity", "0"},
         {"root", "-1"},
         {"quality", "99"},
         {"inversion", "-2"},
         {"slashBass", "-5"}},
        {{"startTicks", "100"},
         {"velocity", "500"},
         {"root", "14"},
         {"quality", "-3"},
         {"slashBass", "14"},
         {"inversionPinned", "TRUE"},
         {"roman", "bVII"}},
        {{"ghost", "yes"}, {"root", "5"}, {"durationTicks", "96"}},
        {{"ghost", "0"}, {"inversionPinned", "no"}},
    }));
    ASSERT_EQ(read.steps.size(), 4u);

    const auto& first = read.steps[0];
    EXPECT_EQ(first.start, Beats{0});
    EXPECT_EQ(first.duration, Beats{1});
    EXPECT_EQ(first.velocity, 1);
    ASSERT_TRUE(first.chord);
    EXPECT_EQ(first.chord->root, 11);
    EXPECT_EQ(first.chord->quality, ChordQuality::Power);
    EXPECT_EQ(first.chord->inversion, 0);
    EXPECT_FALSE(first.chord->slashBass);

    const auto& second = read.steps[1];
    EXPECT_EQ(second.start, Beats{100});
    EXPECT_EQ(second.duration, Beats{384}) << "the default length";
    EXPECT_EQ(second.velocity, 127);
    ASSERT_TRUE(second.chord);
    EXPECT_EQ(second.chord->root, 2);
    EXPECT_EQ(second.chord->quality, ChordQuality::Major);
    EXPECT_EQ(second.chord->slashBass, 2);
    EXPECT_TRUE(second.chord->inversionPinned);
    EXPECT_EQ(second.chord->roman, "bVII");

    const auto& third = read.steps[2];
    EXPECT_FALSE(third.chord) << "a ghost step is a rest whatever chord it carries";
    // The second step ends at 100 + 384 = 484, so the third step starts there. The fourth starts
    // at 484 + 96 = 580.
    EXPECT_EQ(third.start, Beats{484}) << "the running end: the latest end so far";

    const auto& fourth = read.steps[3];
    ASSERT_TRUE(fourth.chord);
    EXPECT_FALSE(fourth.chord->inversionPinned);
    EXPECT_EQ(fourth.start, Beats{580});
}

// The first step ends at 384 and the second at 192, so the third step follows the later end, 384,
// not the end of the step just before it.
TEST(SequenceState, AStepWithoutStartFollowsTheLatestEnd)
{
    const auto read = state::fromValueTree(sequenceTree({
        {{"startTicks", "0"}, {"durationTicks", "384"}},
        {{"startTicks", "96"}, {"durationTicks", "96"}},
        {},
    }));
    ASSERT_EQ(read.steps.size(), 3u);
    EXPECT_EQ(read.steps[2].start, Beats{384});
}

// Every bound a saved step keeps to, just inside and just past: beyond any, the whole
// progression is refused. Starts count from the running end where a step has none.
TEST(SequenceState, AStepBeyondTheBoundsOfASavedStepRefusesTheProgression)
{
    using Attributes = std::vector<std::pair<const char*, std::string>>;
    const auto latest = std::to_string(state::limits::latestStartTicks);
    const auto longest = std::to_string(state::limits::longestStepTicks);
    // Joins count copies of item with commas, for example "60,60,60" for 3.
    const auto items = [](int count, const std::string& item)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i == 0 ? "" : ",") + item;
        return text;
    };
    const int notes = state::limits::notesPerStep;
    const int drawn = state::limits::drawnNotesPerStep;

    using state::Refusal;
    // An empty optional stands for acceptance. A case passes only if it reads into a Sequence.
    const std::optional<Refusal> accepted;
    struct Case
    {
        const char* name;
        std::vector<Attributes> steps;
        std::optional<Refusal> refusal; // none: accepted
    };
    // A hugely negative start is accepted because it is clamped to 0. A running end past the
    // latest start is refused as a late start, and a start is checked before a length.
    std::vector<Case> cases = {
        {"the latest start", {{{"startTicks", latest}}}, accepted},
        {"one tick later",
         {{{"startTicks", std::to_string(state::limits::latestStartTicks + 1)}}},
         Refusal::StepStart},
        {"a start of twenty digits",
         {{{"startTicks", "99999999999999999999"}}},
         Refusal::StepStart},
        {"a start of two billion", {{{"startTicks", "2000000000"}}}, Refusal::StepStart},
        {"a hugely negative start", {{{"startTicks", "-99999999999999999999"}}}, accepted},
        {"a running end at the latest start",
         {{{"startTicks", std::to_string(state::limits::latestStartTicks - 100)},
           {"durationTicks", "100"}},
          {}},
         accepted},
        {"a running end one tick past it",
         {{{"startTicks", std::to_string(state::limits::latestStartTicks - 100)},
           {"durationTicks", "101"}},
          {}},
         Refusal::StepStart},
        {"the longest step", {{{"durationTicks", longest}}}, accepted},
        {"one tick longer",
         {{{"durationTicks", std::to_string(state::limits::longestStepTicks + 1)}}},
         Refusal::StepLength},
        {"a step of 2^31 - 1 ticks", {{{"durationTicks", "2147483647"}}}, Refusal::StepLength},
        {"a late start is found before a long length",
         {{{"startTicks", "2000000000"}, {"durationTicks", "2147483647"}}},
         Refusal::StepStart},
        {"as many notes as a step holds", {{{"notes", items(notes, "60")}}}, accepted},
        {"one note more", {{{"notes", items(notes + 1, "60")}}}, Refusal::StepNotes},
        {"dropped items do not count",
         {{{"notes", items(notes, "60") + "," + items(5000, "200") + ",,, ,-1"}}},
         accepted},
        {"a rest's notes count too",
         {{{"ghost", "1"}, {"notes", items(notes + 1, "36")}}},
         Refusal::StepNotes},
        {"as many drawn notes as a step holds",
         {{{"editedNotes", items(drawn, "60@0+96")}}},
         accepted},
        {"one drawn note more",
         {{{"editedNotes", items(drawn + 1, "60@0+96")}}},
         Refusal::StepDrawnNotes},
        {"malformed drawn items do not count",
         {{{"editedNotes", items(drawn, "60@0+96") + "," + items(100, "60@-1+96") + ",x"}}},
         accepted},
        {"a rest's drawn notes are not read",
         {{{"ghost", "1"}, {"editedNotes", items(drawn + 1, "60@0+96")}}},
         accepted},
    };
    // Steps of as many drawn notes as a step holds, up to the number all steps may hold.
    const auto drawnSteps = [&](int total)
    {
        std::vector<Attributes> steps;
        // Every step but the last holds drawn notes; the last holds the rest, so drawnNotesInAll +
        // 1 adds a step with a single note.
        for (; total > 0; total -= drawn)
            steps.push_back({{"editedNotes", items(std::min(total, drawn), "60@0+96")}});
        return steps;
    };
    cases.push_back({"as many drawn notes as all steps hold",
                     drawnSteps(state::limits::drawnNotesInAll), accepted});
    cases.push_back({"one drawn note more in all", drawnSteps(state::limits::drawnNotesInAll + 1),
                     Refusal::DrawnNotesInAll});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // readSequence gives either the Sequence or the first bound it found passed, as a Refusal.
        const auto read = state::readSequence(sequenceTree(c.steps));
        if (const auto* sequence = std::get_if<Sequence>(&read))
        {
            EXPECT_EQ(c.refusal, accepted);
            EXPECT_EQ(sequence->steps.size(), c.steps.size());
            // Whatever is accepted also has to pass stepBoundPassed, the check the rest of the
            // program applies.
            EXPECT_EQ(stepBoundPassed(*sequence), std::nullopt)
                << "what is read lies within the bounds the program keeps";
        }
        else
        {
            EXPECT_EQ(std::get<Refusal>(read), c.refusal);
            // On any refusal, fromValueTree discards the whole progression and gives the default
            // Sequence.
            EXPECT_EQ(state::fromValueTree(sequenceTree(c.steps)), Sequence{});
        }
    }
    // The latest allowed start is kept as that exact tick, not clamped or shifted.
    const auto latestStep = state::readSequence(sequenceTree({{{"startTicks", latest}}}));
    ASSERT_TRUE(std::holds_alternative<Sequence>(latestStep));
    EXPECT_EQ(std::get<Sequence>(latestStep).steps[0].start,
              Beats{static_cast<int>(state::limits::latestStartTicks)});
}

// Blank items and values outside 0..127 are dropped, duplicates are kept, and a rest keeps its
// notes.
TEST(SequenceState, NoteItemsThatAreNoMidiNoteAreDropped)
{
    const auto read = state::fromValueTree(sequenceTree({
        {{"notes", "60, ,64,200,-3,64"}},
        {{"notes", ",,"}},
        {{"ghost", "1"}, {"notes", "36"}},
    }));
    ASSERT_EQ(read.steps.size(), 3u);
    EXPECT_THAT(read.steps[0].notes.notes, ElementsAre(60, 64, 64));
    EXPECT_TRUE(read.steps[1].notes.notes.empty());
    EXPECT_THAT(read.steps[2].notes.notes, ElementsAre(36));
}

// An item must have the form note@start+length, with a note of 0..127, a start of at least 0 and a
// length of at least 1. Spaces around the parts are allowed, a start too large for an int
// saturates, and anything else is dropped. If nothing is left, the list is absent rather than
// empty.
TEST(SequenceState, EditedNoteItemsNeedTheirShapeAndRanges)
{
    struct Case
    {
        const char* text;
        std::optional<std::vector<EditedNote>> expected;
    };
    const Case cases[] = {
        {"60@0+96,word,61@-5+10,62@5+0,63@+5", std::vector<EditedNote>{{60, 0, 96}}},
        {" 60 @ 12 + 24 ,72@0+1", std::vector<EditedNote>{{60, 12, 24}, {72, 0, 1}}},
        {"@0+96", std::nullopt},
        {"60@0+", std::nullopt},
        {"128@0+96,-1@0+96", std::nullopt},
        {"60@99999999999+5", std::vector<EditedNote>{{60, std::numeric_limits<int>::max(), 5}}},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto read = state::fromValueTree(sequenceTree({{{"editedNotes", c.text}}}));
        ASSERT_EQ(read.steps.size(), 1u);
        EXPECT_EQ(read.steps[0].editedNotes, c.expected) << c.text;
    }

    const auto ghost =
        state::fromValueTree(sequenceTree({{{"ghost", "1"}, {"editedNotes", "60@0+96"}}}));
    // A ghost step is a rest, and a rest carries no drawn notes even when the attribute is there.
    EXPECT_FALSE(ghost.steps[0].editedNotes) << "a rest has no hand-edited notes";
}

TEST(SequenceState, AnyOtherTreeGivesTheDefaultProgression)
{
    // A root tag other than LumveySequence is not read at all, so its bpm of 150 is ignored.
    juce::ValueTree other("Sequence");
    other.setProperty(state::ids::bpm, 150, nullptr);
    other.appendChild(juce::ValueTree(state::ids::Step), nullptr);
    EXPECT_EQ(state::fromValueTree(other), Sequence{});
    EXPECT_EQ(state::fromValueTree(juce::ValueTree{}), Sequence{});

    // Children that are not steps are skipped.
    auto tree = sequenceTree({{{"durationTicks", "96"}}});
    tree.addChild(juce::ValueTree("Comment"), 0, nullptr);
    // Tag names are matched exactly, so "step" in lower case is skipped like "Comment", and only
    // one step is read.
    tree.appendChild(juce::ValueTree("step"), nullptr);
    EXPECT_EQ(state::fromValueTree(tree).steps.size(), 1u);
}

// 200,000 steps of 48 ticks each are written and read back. The last one starts at 199,999 × 48
// ticks.
TEST(SequenceState, AHugeNumberOfStepsIsReadInOnePass)
{
    constexpr int count = 200000;
    Sequence sequence;
    sequence.steps.resize(count);
    for (auto& step : sequence.steps)
        step.duration = Beats{48};

    const auto read = state::fromValueTree(state::toValueTree(sequence));
    ASSERT_EQ(read.steps.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(read.steps.back().start, Beats{(count - 1) * 48});
}

} // namespace
} // namespace lumvey
