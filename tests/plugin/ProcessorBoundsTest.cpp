#include "plugin/PluginProcessor.h"

#include "core/ChordVoicing.h"
#include "core/SequenceBounds.h"
#include "plugin/StateLimits.h"
#include "support/ProcessorStates.h"
#include "support/TemporaryHome.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the processor writes it reads back: every edit that would carry the progression past a
// bound of a saved state is refused and says why, and at each bound the state it saves restores
// to the same progression.

namespace lumvey
{
namespace
{

using test::chord;
using test::chordStep;
using test::restStep;
using test::sequenceOf;

constexpr int longestStep = 64 * ticksPerBeat; // the longest step the editor makes
constexpr auto latestStart = static_cast<int>(bounds::latestStartTicks);

using test::load;
using test::save;

// The progression a restore of the processor's state should give: as held, marked restored,
// with every step's start made explicit.
Sequence asRestored(Sequence sequence)
{
    materialiseStepStarts(sequence);
    sequence.source = static_cast<int>(SequenceSource::Restored);
    if (sequence.sourceLabel.empty())
        sequence.sourceLabel = "Restored from project";
    return sequence;
}

// The processor's saved state restores to the progression it holds.
void expectSavedStateRestoresEqual(LumveyProcessor& processor)
{
    const auto held = processor.currentSequence();
    LumveyProcessor reopened;
    load(reopened, save(processor));
    EXPECT_EQ(reopened.statusText, "Restored from project");
    ASSERT_NE(reopened.currentSequence(), nullptr);
    EXPECT_TRUE(*reopened.currentSequence() == asRestored(*held));
}

// Drawn notes of a 64-beat chord step that neither touch nor overlap: pitches 36 to 99, sixteen
// a pitch, a sixteenth each.
std::vector<EditedNote> drawnNotes(int count)
{
    std::vector<EditedNote> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({36 + i % 64, i / 64 * 48, 24});
    return notes;
}

Step drawnStep(int count)
{
    auto step = chordStep(chord(0), longestStep);
    step.editedNotes = drawnNotes(count);
    for (int pitch = 36; pitch < 36 + std::min(count, 64); ++pitch)
        step.notes.notes.push_back(pitch);
    return step;
}

// A generation result carrying the progression, as the generation worker hands one over.
GenerationController::Outcome resultOf(Sequence sequence, int bpm = 140)
{
    GenerationController::Outcome outcome;
    sequence.bpm = bpm;
    sequence.source = static_cast<int>(SequenceSource::Model);
    sequence.sourceLabel = "Gemini";
    outcome.sequence = std::move(sequence);
    outcome.label = "Gemini";
    return outcome;
}

Sequence chordsOf(int count, int ticks)
{
    return sequenceOf(std::vector<Step>(static_cast<std::size_t>(count),
                                        chordStep(chord(0, ChordQuality::MajorSeventh), ticks)));
}

class ProcessorBoundsTest : public ::testing::Test
{
protected:
    test::TemporaryHome home;
};

// For each bound: from a progression one edit short of it, the processor's own edit reaches it
// and is published, and the state saved there restores equal; the next edit would pass it and
// is refused with its reason, leaving the progression, both sides of the history and the
// parameters as they were.
TEST_F(ProcessorBoundsTest, EachEditStopsAtTheBoundItWouldPassAndSaysWhy)
{
    using Edit = std::function<void(LumveyProcessor&)>;
    const auto duplicateFirst = [](LumveyProcessor& p)
    {
        p.duplicateStepAt(0);
    };
    // A generation result at its own tempo, which a refused one leaves unset, and the status of
    // the batch it came in.
    const auto publish = [](Sequence sequence, int bpm)
    {
        return [sequence, bpm](LumveyProcessor& p)
        {
            p.applyOutcome(resultOf(sequence, bpm));
            p.copyControllerStatus();
        };
    };
    struct Case
    {
        const char* name;
        Sequence start;
        Edit toTheBound;
        Edit pastIt;
        const char* status;
        int elementsOfItsOwn = 0; // kept by the state, as a restored state's may be
    };

    // A 64-beat chord, and one that a 64-beat push takes to the latest start.
    const auto nearTheLatestStart =
        sequenceOf({chordStep(chord(0), longestStep, 0),
                    chordStep(chord(7), longestStep, latestStart - longestStep)});
    auto fifteenDrawnChords = sequenceOf(std::vector<Step>(15, drawnStep(1'024)));
    fifteenDrawnChords.steps.push_back(chordStep(chord(5), longestStep));
    // Four chords beside the root, 30 parameters, the processor's own part and its progression.
    const auto elementsLeft = state::limits::elements - 33 - 4;

    const Case cases[] = {
        {"a chord's start, duplicating", nearTheLatestStart, duplicateFirst, duplicateFirst,
         "The progression is at its longest"},
        {"a chord's start, inserting a rest", nearTheLatestStart,
         [](LumveyProcessor& p) { p.insertRestAfter(0); },
         [](LumveyProcessor& p) { p.insertRestAfter(0); }, "The progression is at its longest"},
        {"a chord's drawn notes",
         sequenceOf({chordStep(chord(0), longestStep), chordStep(chord(7))}),
         [](LumveyProcessor& p) { p.setStepNotesAt(0, drawnNotes(1'024)); },
         [](LumveyProcessor& p) { p.setStepNotesAt(0, drawnNotes(1'025)); },
         "A chord holds at most 1,024 hand-drawn notes"},
        {"the drawn notes of all chords", fifteenDrawnChords, duplicateFirst, duplicateFirst,
         "The progression holds as many hand-drawn notes as it can"},
        {"the elements of the state", chordsOf(3, 96), duplicateFirst, duplicateFirst,
         "The progression is as large as a saved state can hold", elementsLeft},
        {"a chord's length, from a generation result", chordsOf(2, 96),
         publish(chordsOf(2, static_cast<int>(bounds::longestStepTicks)), 140),
         publish(chordsOf(2, static_cast<int>(bounds::longestStepTicks) + 1), 90),
         "A chord lasts at most 1,024 beats"},
        {"a chord's notes, from a generation result", chordsOf(2, 96),
         publish(sequenceOf({chordStep(chord(7)),
                             []
                             {
                                 auto step = chordStep(chord(0));
                                 step.notes.notes.assign(bounds::notesPerStep, 60);
                                 return step;
                             }()}),
                 140),
         publish(sequenceOf({chordStep(chord(7)),
                             []
                             {
                                 auto step = chordStep(chord(0));
                                 step.notes.notes.assign(bounds::notesPerStep + 1, 60);
                                 return step;
                             }()}),
                 90),
         "A chord holds at most 256 notes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LumveyProcessor processor;
        for (int i = 0; i < c.elementsOfItsOwn; ++i)
            processor.parameters.state.appendChild(juce::ValueTree("Junk"), nullptr);
        ASSERT_TRUE(processor.setSequence(c.start, false));
        c.toTheBound(processor);
        ASSERT_NE(*processor.currentSequence(), c.start) << "the edit up to the bound is made";
        expectSavedStateRestoresEqual(processor);

        // Something to redo, so that a refused edit shows it leaves that side alone too.
        processor.moveStep(0, 1);
        processor.undo();
        const auto before = processor.currentSequence();
        const int undoSteps = processor.undoCount();
        ASSERT_EQ(processor.redoCount(), 1);
        const auto tempo = processor.parameters.getRawParameterValue("bpm")->load();
        int published = 0;
        processor.onSequenceChanged = [&]
        {
            ++published;
        };

        c.pastIt(processor);

        EXPECT_EQ(processor.statusText, c.status);
        EXPECT_EQ(processor.currentSequence(), before);
        EXPECT_EQ(published, 0);
        EXPECT_EQ(processor.undoCount(), undoSteps);
        EXPECT_EQ(processor.redoCount(), 1);
        EXPECT_EQ(processor.parameters.getRawParameterValue("bpm")->load(), tempo);
        processor.redo();
        EXPECT_NE(processor.currentSequence(), before) << "what was undone can still be redone";
    }
}

// At the bound on the state's text, which the processor tells by counting what the steps add
// rather than writing them: the duplicate that brings the state to exactly its largest text is
// published and its state restores; the next is refused. The chords carry the longest labels,
// each character written as a reference, and drawn notes.
TEST_F(ProcessorBoundsTest, TheDuplicateThatFillsTheStatesTextIsTheLastOne)
{
    std::string label;
    for (std::size_t i = 0; i < bounds::romanCharacters; ++i)
        label += "\xF4\x8F\xBF\xBF"; // U+10FFFF, "&#1114111;" as written
    const auto progressionOf = [&](int count)
    {
        std::vector<Step> steps;
        for (int i = 0; i < count; ++i)
        {
            // From tick 1,000,000 every start is written with seven digits.
            auto step = i % 16 == 15 ? restStep(96) : chordStep(chord(i % 12), 96);
            if (i == 0)
                step.start = Beats{1'000'000};
            if (step.chord)
                step.chord->roman = label;
            if (i % 7 == 3)
                step.editedNotes = std::vector<EditedNote>{{48, 0, 48}, {60, 48, 48}};
            steps.push_back(step);
        }
        auto sequence = sequenceOf(steps);
        revoiceSequence(sequence, {});
        sequence.source = static_cast<int>(SequenceSource::Edited);
        sequence.sourceLabel = "Edited";
        return sequence;
    };
    // As a restore measures it: the block less its framing.
    const auto textOf = [](LumveyProcessor& p)
    {
        return save(p).getSize() - 9;
    };
    const std::size_t largest = state::limits::textBytes - 64 * 1024;

    // About as many chords as leave 20 KB of the text, told from what a hundred more add, and
    // told once more from there.
    LumveyProcessor processor;
    ASSERT_TRUE(processor.setSequence(progressionOf(100), false));
    const auto hundred = static_cast<std::int64_t>(textOf(processor));
    ASSERT_TRUE(processor.setSequence(progressionOf(200), false));
    const auto perChord = static_cast<std::int64_t>(textOf(processor)) - hundred;
    const auto wanted = static_cast<std::int64_t>(largest) - 20'000;
    int count = 100 + static_cast<int>((wanted - hundred) * 100 / perChord);
    Sequence sequence;
    for (int estimate = 0; estimate < 2; ++estimate)
    {
        sequence = progressionOf(count);
        ASSERT_TRUE(processor.setSequence(sequence, false)) << count;
        const auto text = static_cast<std::int64_t>(textOf(processor));
        count += static_cast<int>((wanted - text) * 100 / perChord);
    }
    const auto last = static_cast<int>(sequence.steps.size()) - 1;

    // What duplicating the last chord adds, and a description that takes up the rest but that.
    const auto before = textOf(processor);
    ASSERT_GE(processor.duplicateStepAt(last), 0);
    const auto duplicate = textOf(processor) - before;
    ASSERT_LT(before + duplicate, largest);
    const auto room = largest - before - duplicate;
    ASSERT_LE(room / 10 + room % 10, bounds::descriptionCharacters);
    sequence.description.clear();
    for (std::size_t i = 0; i < room / 10; ++i)
        sequence.description += "\xF4\x8F\xBF\xBF";
    sequence.description += std::string(room % 10, 'a');
    ASSERT_TRUE(processor.setSequence(sequence, false));
    ASSERT_EQ(textOf(processor), largest - duplicate);

    EXPECT_EQ(processor.duplicateStepAt(last), last + 1);
    EXPECT_EQ(textOf(processor), largest);
    expectSavedStateRestoresEqual(processor);

    const auto held = processor.currentSequence();
    const int undoSteps = processor.undoCount();
    EXPECT_EQ(processor.duplicateStepAt(last), -1);
    EXPECT_EQ(processor.statusText, "The progression is as large as a saved state can hold");
    EXPECT_EQ(processor.currentSequence(), held);
    EXPECT_EQ(processor.undoCount(), undoSteps);
}

// Free text is cut on its way in, at a character, far above real use; longer text in a state
// restores cut.
TEST_F(ProcessorBoundsTest, FreeTextPastItsBoundIsKeptCutAndRestoresCut)
{
    // U+1F3B9 (four bytes) and U+266D (three bytes), and markup the writer escapes.
    const auto textOf = [](std::size_t characters)
    {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i)
            text += i % 3 == 0 ? "\xF0\x9F\x8E\xB9" : i % 3 == 1 ? "\xE2\x99\xAD" : "&";
        return text;
    };
    auto result = chordsOf(3, 384);
    result.prompt = textOf(bounds::promptCharacters + 1);
    result.description = textOf(3 * bounds::descriptionCharacters);
    result.presetId = textOf(bounds::presetIdCharacters + 7);
    result.steps[1].chord->roman = textOf(bounds::romanCharacters + 1);
    result.steps[2].chord->roman = textOf(bounds::romanCharacters);

    LumveyProcessor processor;
    processor.applyOutcome(resultOf(result));
    const auto held = processor.currentSequence();
    EXPECT_EQ(held->prompt, textOf(bounds::promptCharacters));
    EXPECT_EQ(held->description, textOf(bounds::descriptionCharacters));
    EXPECT_EQ(held->presetId, textOf(bounds::presetIdCharacters));
    EXPECT_EQ(held->steps[1].chord->roman, textOf(bounds::romanCharacters));
    EXPECT_EQ(held->steps[2].chord->roman, textOf(bounds::romanCharacters));
    EXPECT_EQ(processor.statusText, "Gemini");
    expectSavedStateRestoresEqual(processor);

    // A state written with longer text (by hand, or before the cut) restores cut.
    juce::XmlElement sequence("LumveySequence");
    sequence.setAttribute("version", 3);
    sequence.setAttribute(
        "description", juce::String::fromUTF8(textOf(bounds::descriptionCharacters + 100).c_str()));
    auto* step = sequence.createNewChildElement("Step");
    step->setAttribute("roman", juce::String::fromUTF8(textOf(1'000).c_str()));
    auto state = juce::parseXML(
        juce::String::fromUTF8(static_cast<const char*>(save(processor).getData()) + 8));
    ASSERT_NE(state, nullptr);
    auto* own = state->getChildByName("LumveyState");
    own->deleteAllChildElements();
    own->addChildElement(new juce::XmlElement(sequence));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state, block);

    LumveyProcessor reopened;
    load(reopened, block);
    ASSERT_EQ(reopened.statusText, "Restored from project");
    EXPECT_EQ(reopened.currentSequence()->description, textOf(bounds::descriptionCharacters));
    EXPECT_EQ(reopened.currentSequence()->steps[0].chord->roman, textOf(bounds::romanCharacters));
    expectSavedStateRestoresEqual(reopened);
}

// Whatever values a progression handed to the processor holds, it publishes what a restore of its
// saved state gives back: each value outside the range a saved state holds it to is brought into
// it on the way in, as a restore reads it, and free text becomes text the framework's strings
// carry.
TEST_F(ProcessorBoundsTest, ValuesOutsideTheRangesOfASavedStateArePublishedAsARestoreReadsThem)
{
    using Change = std::function<void(Sequence&)>;
    struct Case
    {
        const char* name;
        Change given;
        Change published;
    };
    const auto unchanged = [](Sequence&) {
    };
    const auto chordOf = [](Sequence& s) -> Chord&
    {
        return *s.steps[1].chord;
    };
    const auto drawnOf = [](Sequence& s) -> std::optional<std::vector<EditedNote>>&
    {
        return s.steps[1].editedNotes;
    };
    const auto inRange = [&](Sequence& s)
    {
        chordOf(s).slashBass = 4;
        chordOf(s).inversion = 2;
        s.steps[1].notes.notes = {127, 0, 64, 64};
        drawnOf(s) = std::vector<EditedNote>{{60, 0, 96}, {0, 5, 1}};
        s.steps[2].start = Beats{0};
        s.loopEnd = 9;
    };

    const Case cases[] = {
        {"values within their ranges, chords that follow the others", inRange, inRange},
        {"a tempo of 300", [](Sequence& s) { s.bpm = 300; },
         [](Sequence& s)
         {
             s.bpm = 220;
         }},
        {"a tempo of 10", [](Sequence& s) { s.bpm = 10; },
         [](Sequence& s)
         {
             s.bpm = 40;
         }},
        {"a key tonic of 14", [](Sequence& s) { s.key.tonic = 14; },
         [](Sequence& s)
         {
             s.key.tonic = 2;
         }},
        {"a key tonic of -1", [](Sequence& s) { s.key.tonic = -1; },
         [](Sequence& s)
         {
             s.key.tonic = 11;
         }},
        {"a mode of 20", [](Sequence& s) { s.key.mode = static_cast<Mode>(20); },
         [](Sequence& s)
         {
             s.key.mode = Mode::WholeTone;
         }},
        {"a genre of -1", [](Sequence& s) { s.genre = static_cast<Genre>(-1); },
         [](Sequence& s)
         {
             s.genre = Genre::Pop;
         }},
        {"a metre of 0/40",
         [](Sequence& s) {
             s.timeSignature = {0, 40};
         },
         [](Sequence& s)
         {
             s.timeSignature = {1, 16};
         }},
        {"a source of 9", [](Sequence& s) { s.source = 9; },
         [](Sequence& s)
         {
             s.source = 5;
         }},
        {"a loop start past the last chord", [](Sequence& s) { s.loopStart = 9; },
         [](Sequence& s)
         {
             s.loopStart = 3;
         }},
        {"a negative loop start", [](Sequence& s) { s.loopStart = -2; }, unchanged},
        {"a negative start: the chord after it stays where it was",
         [](Sequence& s) { s.steps[0].start = Beats{-50}; },
         [](Sequence& s)
         {
             s.steps[0].start = Beats{0};
             s.steps[1].start = Beats{334};
         }},
        {"a length of 0: the chord after it stays where it was",
         [](Sequence& s) { s.steps[2].duration = Beats{0}; },
         [](Sequence& s)
         {
             s.steps[2].duration = Beats{1};
             s.steps[3].start = Beats{768};
         }},
        {"a negative length", [](Sequence& s) { s.steps[3].duration = Beats{-384}; },
         [](Sequence& s)
         {
             s.steps[3].duration = Beats{1};
         }},
        {"a velocity of 0", [](Sequence& s) { s.steps[1].velocity = 0; },
         [](Sequence& s)
         {
             s.steps[1].velocity = 1;
         }},
        {"a velocity of 200", [](Sequence& s) { s.steps[1].velocity = 200; },
         [](Sequence& s)
         {
             s.steps[1].velocity = 127;
         }},
        {"a root of 14", [&](Sequence& s) { chordOf(s).root = 14; },
         [&](Sequence& s)
         {
             chordOf(s).root = 2;
         }},
        {"a root of -13", [&](Sequence& s) { chordOf(s).root = -13; },
         [&](Sequence& s)
         {
             chordOf(s).root = 11;
         }},
        {"a quality of 40",
         [&](Sequence& s) { chordOf(s).quality = static_cast<ChordQuality>(40); },
         [&](Sequence& s)
         {
             chordOf(s).quality = ChordQuality::Power;
         }},
        {"a quality of -1",
         [&](Sequence& s) { chordOf(s).quality = static_cast<ChordQuality>(-1); },
         [&](Sequence& s)
         {
             chordOf(s).quality = ChordQuality::Major;
         }},
        {"an inversion of -2", [&](Sequence& s) { chordOf(s).inversion = -2; }, unchanged},
        {"a slash bass of 15", [&](Sequence& s) { chordOf(s).slashBass = 15; },
         [&](Sequence& s)
         {
             chordOf(s).slashBass = 3;
         }},
        {"a slash bass of -5", [&](Sequence& s) { chordOf(s).slashBass = -5; }, unchanged},
        {"notes that are no MIDI note",
         [](Sequence& s) { s.steps[1].notes.notes = {64, 200, 57, -3, 128, 64}; },
         [](Sequence& s)
         {
             s.steps[1].notes.notes = {64, 57, 64};
         }},
        {"drawn notes a restore drops",
         [&](Sequence& s)
         {
             drawnOf(s) = std::vector<EditedNote>{{60, 0, 96},  {61, -5, 10}, {62, 5, 0},
                                                  {128, 0, 10}, {-1, 0, 10},  {60, 0, 96}};
         },
         [&](Sequence& s)
         {
             drawnOf(s) = std::vector<EditedNote>{{60, 0, 96}, {60, 0, 96}};
         }},
        {"drawn notes none of which a restore keeps",
         [&](Sequence& s) {
             drawnOf(s) = std::vector<EditedNote>{{61, -5, 10}};
         },
         unchanged},
        {"an empty list of drawn notes",
         [&](Sequence& s) { drawnOf(s) = std::vector<EditedNote>{}; }, unchanged},
        {"drawn notes on a rest",
         [](Sequence& s)
         {
             s.steps[3].chord.reset();
             s.steps[3].editedNotes = std::vector<EditedNote>{{60, 0, 96}};
         },
         [](Sequence& s)
         {
             s.steps[3].chord.reset();
         }},
        // One U+FFFD for each ill-formed part: a lead byte without its continuation, a byte that
        // starts nothing, a surrogate as the framework's strings hold one.
        {"text of ill-formed UTF-8", [](Sequence& s) { s.prompt = "a\xC3(b\xFF c\xED\xA0\x80"; },
         [](Sequence& s)
         {
             s.prompt = "a\xEF\xBF\xBD(b\xEF\xBF\xBD c\xEF\xBF\xBD";
         }},
        {"a roman-numeral label of an overlong form",
         [&](Sequence& s) { chordOf(s).roman = "vi\xC0\xAF"; },
         [&](Sequence& s)
         {
             chordOf(s).roman = "vi\xEF\xBF\xBD";
         }},
        {"text holding NUL characters",
         [](Sequence& s) { s.description = std::string("dark\0er\0", 8); },
         [](Sequence& s)
         {
             s.description = "darker";
         }},
        {"control characters", [](Sequence& s) { s.sourceLabel = "\t\x01\x1F\x7F\r\n\x0B."; },
         [](Sequence& s)
         {
             s.sourceLabel = "\t\x01\x1F\x7F\r\n\x0B.";
         }},
        {"characters beyond the BMP",
         [](Sequence& s) { s.presetId = "\xF0\x9F\x8E\xB9\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"; },
         [](Sequence& s)
         {
             s.presetId = "\xF0\x9F\x8E\xB9\xF4\x8F\xBF\xBF\xF0\x90\x80\x80";
         }},
    };

    const auto start = sequenceOf({chordStep(chord(0)), chordStep(chord(9, ChordQuality::Minor)),
                                   chordStep(chord(5)), chordStep(chord(7))});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto given = start;
        c.given(given);
        auto published = start;
        c.published(published);

        LumveyProcessor processor;
        ASSERT_TRUE(processor.setSequence(given, false));
        EXPECT_TRUE(*processor.currentSequence() == published);
        expectSavedStateRestoresEqual(processor);
    }
}

// The document's bounds hold whatever else the state holds: a restored state may bring elements
// of its own, which the parameter tree keeps and later saves write. A step back in the history
// to a progression the state could then no longer hold is refused like an edit, and both sides
// of the history stay.
TEST_F(ProcessorBoundsTest, AStepBackTheStateCouldNoLongerHoldIsRefused)
{
    LumveyProcessor processor;
    ASSERT_TRUE(processor.setSequence(chordsOf(200, 96), false));
    ASSERT_TRUE(processor.publishEdit(chordsOf(4, 384))); // the undo side holds 200 chords
    ASSERT_TRUE(processor.publishEdit(chordsOf(5, 384)));
    processor.undo(); // and the redo side five

    // Room for four chords beside the state's own elements, not for 200.
    for (int i = 0; i < state::limits::elements - 33 - 100; ++i)
        processor.parameters.state.appendChild(juce::ValueTree("Junk"), nullptr);
    const auto held = processor.currentSequence();
    ASSERT_EQ(processor.undoCount(), 1);
    ASSERT_EQ(processor.redoCount(), 1);

    processor.undo();
    EXPECT_EQ(processor.statusText, "The progression is as large as a saved state can hold");
    EXPECT_EQ(processor.currentSequence(), held);
    EXPECT_EQ(processor.undoCount(), 1);
    EXPECT_EQ(processor.redoCount(), 1);
    expectSavedStateRestoresEqual(processor);

    processor.redo();
    EXPECT_EQ(processor.currentSequence()->steps.size(), 5u) << "five chords fit";
    EXPECT_EQ(processor.statusText, "Redo");
}

} // namespace
} // namespace lumvey
