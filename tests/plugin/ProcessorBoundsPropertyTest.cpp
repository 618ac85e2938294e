/*
 * Drives one processor through a seeded random walk of edits, whole-progression edits, generation
 * results, undo, redo, re-voicing, restores of earlier states and hand-overs of progressions full
 * of out-of-range values and ill-formed text, then checks what it holds after every operation. A
 * Walk owns the random engine and up to eight saved blocks, which it may restore later. After each
 * step the test saves the processor, loads that block into a second processor, and compares the
 * restored progression with the one held. It then saves and reloads that mirror to show its saved
 * bytes repeat. A step that leaves one of the listed refusal texts must leave the progression and
 * both history counts untouched.
 */
#include "plugin/PluginProcessor.h"

#include "core/ProgressionOperations.h"
#include "core/RhythmPatterns.h"
#include "core/SequenceBounds.h"
#include "core/StepTimingEdits.h"
#include "plugin/RandomProgressions.h"
#include "plugin/StateRefusal.h"
#include "support/ParameterValues.h"
#include "support/ProcessorStates.h"
#include "support/TemporaryHome.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Whatever the processor's edits, generation results, undo, redo and restores make of the
// progression, and whatever values and text a progression handed to it holds, the state it saves
// restores to the same progression, and what that restore saves saves again byte for byte.
// Random walks of those operations, pushed towards every bound a saved state has and past every
// range it holds values to, run for a few seconds in the normal suite; LUMVEY_PROPERTY_SECONDS
// sets how long (the coordinator runs 600) and LUMVEY_PROPERTY_SEED the seed, which a failure
// prints.

namespace lumvey
{
namespace
{

std::uint64_t seedToUse()
{
    // An unset or empty variable falls back to random_device; strtoull with base 10 yields 0 for
    // text with no leading digits, so such text still runs, with seed 0.
    if (const char* text = std::getenv("LUMVEY_PROPERTY_SEED"); text != nullptr && *text != 0)
        return std::strtoull(text, nullptr, 10);
    // Each random_device draw is an unsigned int; the first is shifted into the upper half and
    // XORed with the second to fill 64 bits.
    return (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
}

double secondsToRun()
{
    // strtod yields 0 for unreadable text, which puts the deadline at the start, runs no operation
    // and fails the final EXPECT_GT.
    if (const char* text = std::getenv("LUMVEY_PROPERTY_SECONDS"); text != nullptr && *text != 0)
        return std::strtod(text, nullptr);
    return 3.0;
}

using test::load;
using test::save;

std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    // Counts every byte whose top two bits are not 10, so a three-byte character counts once and a
    // stray lead byte also counts once.
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The edit refusals' texts: an operation that shows one must have changed nothing.
bool isRefusal(const juce::String& status)
{
    using state::Refusal;
    // Only these six refusals are recognised; any other status text skips the unchanged-state
    // assertions in the test loop.
    for (const auto refusal : {Refusal::StepStart, Refusal::StepLength, Refusal::StepDrawnNotes,
                               Refusal::DrawnNotesInAll, Refusal::StepNotes, Refusal::Elements})
        if (status == state::editRefusedText(refusal))
            return true;
    return false;
}

// One random walk over a processor.
class Walk
{
public:
    // The processor is held by reference and must outlive the walk; the same seed replays the same
    // sequence of choices.
    Walk(LumveyProcessor& walked, std::uint64_t seed) : processor(walked), random(seed) {}

    // Applies one operation; its name.
    const char* step()
    {
        const auto current = processor.currentSequence();
        const int count = static_cast<int>(current->steps.size());
        // The index runs from one below the first step to one past the last, e.g. -1 to 4 for four
        // steps, so out-of-range indices are tried too.
        const int index = pick(-1, count);
        // Nineteen equally likely outcomes; the cases listed twice come up twice as often, and
        // default is only outcome 18.
        switch (pick(0, 18))
        {
        case 0:
        case 1:
            processor.duplicateStepAt(index);
            return "duplicate";
        case 2:
            processor.insertRestAfter(index);
            return "insert a rest";
        case 3:
            processor.deleteStepAt(index);
            return "delete";
        case 4:
            processor.moveStep(index, random() % 2 == 0 ? -1 : 1);
            return "move";
        case 5:
            return editCopy("resize",
                            [&](Sequence& s)
                            {
                                // Any duration from one tick to 128 beats' worth; setStepDuration
                                // has no result here, so the copy is always published.
                                setStepDuration(s, index, Beats{pick(1, 2 * 64 * ticksPerBeat)});
                                return true;
                            });
        case 6:
            return editCopy("drag to a start", [&](Sequence& s)
                            { return setStepStart(s, index, Beats{pick(0, 300 * 96)}) >= 0; });
        case 7:
        case 8:
            // One time in four up to 1,100 drawn notes, otherwise up to 40.
            processor.setStepNotesAt(index, drawnNotes(pick(0, 3) == 0 ? 1'100 : 40));
            return "draw notes";
        case 9:
            // One time in five the chord is cleared, turning the step into a rest.
            processor.setStepChord(index, pick(0, 4) == 0 ? std::nullopt
                                                          : std::optional<Chord>(randomChord()));
            return "replace a chord";
        case 10:
            processor.resetStepNotesAt(index);
            return "reset drawn notes";
        case 11:
            return wholeEdit();
        case 12:
            processor.undo();
            return "undo";
        case 13:
            processor.redo();
            return "redo";
        case 14:
        case 15:
            return generationResult();
        case 16:
        case 17:
            return handOver();
        default:
            // With nothing saved yet, or one time in four, the voicing style is set instead; the
            // pending update is handled at once so the checks that follow see its effect.
            if (saved.empty() || pick(0, 3) == 0)
            {
                test::setPlainValue(processor.parameters, "voicingStyle",
                                    static_cast<float>(pick(0, 5)));
                processor.handleUpdateNowIfNeeded();
                return "re-voice";
            }
            // Any kept block is equally likely.
            load(processor, saved[static_cast<std::size_t>(pick(0, int(saved.size()) - 1))]);
            return "restore an earlier state";
        }
    }

    void keep(juce::MemoryBlock block)
    {
        // At most eight blocks are kept; once full, a new block overwrites a random slot, so old
        // states stay reachable.
        if (saved.size() < 8)
            saved.push_back(std::move(block));
        else
            saved[static_cast<std::size_t>(pick(0, 7))] = std::move(block);
    }

private:
    int pick(int low, int high)
    {
        // Both ends are inclusive and high must not be below low; pick(-1, 4) takes random() % 6
        // and adds -1.
        return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
    }

    template <typename Edit>
    const char* editCopy(const char* name, Edit&& edit)
    {
        // The edit works on a copy of the held progression, and only a copy the edit accepts is
        // published.
        auto copy = *processor.currentSequence();
        if (edit(copy))
            processor.publishEdit(std::move(copy));
        return name;
    }

    std::vector<EditedNote> drawnNotes(int most)
    {
        // Between one and most notes, each field drawn independently: 0 to 127, 0 to 6000 and 1 to
        // 400.
        std::vector<EditedNote> notes(static_cast<std::size_t>(pick(1, most)));
        for (auto& note : notes)
            note = {pick(0, 127), pick(0, 6000), pick(1, 400)};
        return notes;
    }

    Chord randomChord()
    {
        Chord chord;
        chord.root = pick(0, 11);
        // Quality is cast from any of 0 to 33 without checking it names an enumerator.
        chord.quality = static_cast<ChordQuality>(pick(0, 33));
        chord.inversion = pick(0, 2);
        chord.roman = longText(100);
        return chord;
    }

    // Text of characters of one to four bytes and markup the writer escapes; now and then also
    // what the framework's strings cannot carry as it stands.
    std::string longText(int most)
    {
        static const char* const pieces[] = {
            "a", "\xC3\xA9", "\xE2\x99\xAD", "\xF0\x9F\x8E\xB9", "&", "\"", "<b>", "\r\n", " "};
        // One time in eight the text is ill-formed instead.
        if (pick(0, 7) == 0)
            return oddText(most);
        std::string text;
        // most limits the number of pieces, not bytes or characters: each piece adds up to four
        // bytes, so longText(6000) can reach 24,000 bytes.
        for (int i = pick(0, most); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        return text;
    }

    // Text of ill-formed UTF-8 (a lead byte cut short, a stray byte, a surrogate, a value past
    // U+10FFFF, an overlong form), NUL and other control characters, characters beyond the BMP
    // and noncharacters.
    std::string oddText(int most)
    {
        using namespace std::string_view_literals;
        // string_view literals keep their full length, so the NUL piece adds one NUL byte instead
        // of ending the text.
        static constexpr std::string_view pieces[] = {
            "a"sv,
            "\xC3"sv,
            "\xFF"sv,
            "\x80"sv,
            "\xED\xA0\x80"sv,
            "\xF4\x90\x80\x80"sv,
            "\xC0\xAF"sv,
            "\xE2\x99"sv,
            "\0"sv,
            "\x01\x1F\x7F\t\x0B"sv,
            "\xF0\x9F\x8E\xB9"sv,
            "\xF4\x8F\xBF\xBF"sv,
            "\xEF\xBF\xBE"sv,
            "&#0;"sv,
        };
        std::string text;
        for (int i = pick(0, most); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        return text;
    }

    // A value of any int, often one just outside the range of what it stands for.
    int oddValue()
    {
        static constexpr int values[] = {std::numeric_limits<int>::min(),
                                         -1'000'000,
                                         -385,
                                         -13,
                                         -1,
                                         0,
                                         12,
                                         14,
                                         17,
                                         34,
                                         128,
                                         300,
                                         static_cast<int>(bounds::latestStartTicks) + 1,
                                         std::numeric_limits<int>::max()};
        // One time in three a value from the table, which includes both int extremes and one tick
        // past the latest start; otherwise any value from -400 to 400.
        return pick(0, 2) == 0 ? values[random() % std::size(values)] : pick(-400, 400);
    }

    void distortStep(Step& step)
    {
        // Outcomes 6 and 7 both fall to default, so a rest with drawn notes comes up one time in
        // four.
        switch (pick(0, 7))
        {
        case 0:
            step.start = Beats{oddValue()};
            break;
        case 1:
            step.duration = Beats{oddValue()};
            break;
        case 2:
            step.velocity = oddValue();
            break;
        case 3:
        {
            // A rest gets a random chord first, so the odd values always have a chord to land in.
            auto& chord = step.chord ? *step.chord : step.chord.emplace(randomChord());
            chord.root = oddValue();
            chord.quality = static_cast<ChordQuality>(oddValue());
            chord.inversion = oddValue();
            chord.slashBass = oddValue();
            chord.roman = oddText(20);
            break;
        }
        case 4:
            // One to six odd values go in at random positions, the end included.
            for (int i = pick(1, 6); i > 0; --i)
                step.notes.notes.insert(step.notes.notes.begin() +
                                            pick(0, static_cast<int>(step.notes.notes.size())),
                                        oddValue());
            break;
        case 5:
        {
            // emplace replaces any drawn notes with an empty list; drawing zero leaves that empty
            // list, and each note is odd or in range with equal odds.
            auto& drawn = step.editedNotes.emplace();
            for (int i = pick(0, 6); i > 0; --i)
                drawn.push_back(pick(0, 1) == 0
                                    ? EditedNote{oddValue(), oddValue(), oddValue()}
                                    : EditedNote{pick(0, 127), pick(0, 800), pick(1, 400)});
            break;
        }
        default: // drawn notes left on a rest
            step.chord.reset();
            break;
        }
    }

    // A progression handed to setSequence as it comes: values outside the ranges a saved state
    // holds them to, text the framework's strings cannot carry as it stands.
    const char* handOver()
    {
        // Half the time the walk starts from the held progression, otherwise from a random one
        // that may have no steps.
        auto sequence = pick(0, 1) == 0 ? *processor.currentSequence()
                                        : test::randomSequence(random, pick(0, 255));
        for (int i = pick(1, 6); i > 0; --i)
        {
            // Outcomes 6 to 9 distort one step, four chances in ten, and do nothing on an empty
            // progression.
            switch (pick(0, 9))
            {
            case 0:
                sequence.key = {oddValue(), static_cast<Mode>(oddValue())};
                break;
            case 1:
                sequence.genre = static_cast<Genre>(oddValue());
                sequence.source = oddValue();
                break;
            case 2:
                sequence.bpm = oddValue();
                break;
            case 3:
                sequence.timeSignature = {oddValue(), oddValue()};
                break;
            case 4:
                sequence.loopStart = oddValue();
                sequence.loopEnd = oddValue();
                break;
            case 5:
                sequence.prompt = oddText(60);
                sequence.description = oddText(60);
                sequence.sourceLabel = oddText(20);
                sequence.presetId = oddText(10);
                break;
            default:
                if (!sequence.steps.empty())
                    distortStep(sequence.steps[static_cast<std::size_t>(
                        pick(0, static_cast<int>(sequence.steps.size()) - 1))]);
                break;
            }
        }
        processor.setSequence(std::move(sequence), pick(0, 1) == 0);
        return "hand over a progression out of range";
    }

    const char* wholeEdit()
    {
        // Voicing options are read once, before the edit, and every whole edit below uses them.
        const auto voicing = processor.currentVoicingOptions();
        switch (pick(0, 5))
        {
        case 0:
            return editCopy("vary", [&](Sequence& s)
                            { return (varySequence(s, random(), voicing), true); });
        case 1:
            return editCopy("shuffle", [&](Sequence& s)
                            { return (shuffleSequence(s, random(), voicing), true); });
        case 2:
            return editCopy("invert", [&](Sequence& s)
                            { return (invertSequence(s, pick(0, 1) * 2 - 1, voicing), true); });
        case 3:
            return editCopy("transpose", [&](Sequence& s)
                            { return (transposeSequence(s, pick(0, 11), voicing), true); });
        case 4:
            return editCopy("change the mode", [&](Sequence& s)
                            { return (setSequenceMode(s, static_cast<Mode>(pick(0, 13))), true); });
        default:
            return editCopy("reshape the rhythm",
                            [&](Sequence& s)
                            {
                                // The second argument runs from 0.0 to 1.0 in tenths.
                                reshapeRhythm(s, static_cast<RhythmPattern>(pick(0, 6)),
                                              pick(0, 10) / 10.0, random(), voicing);
                                return true;
                            });
        }
    }

    // A result close to one of the bounds, or an ordinary one, with texts of any length.
    const char* generationResult()
    {
        auto sequence = test::randomSequence(random, pick(0, 255));
        // An empty result gets one step, so every generation result has at least one.
        if (sequence.steps.empty())
            sequence.steps.push_back(test::randomStep(random));
        switch (pick(0, 4))
        {
        case 0: // 64-beat chords up to the latest start, or a little past it
            // pick is drawn afresh on every test of the condition, so the loop adds at least one
            // step and stops at the first draw not above i.
            for (int i = 0; i < pick(1, 4); ++i)
            {
                Step step = test::randomStep(random);
                step.duration = Beats{64 * ticksPerBeat};
                // With k from 0 to 3, the start is the latest start less k 64-beat lengths plus -2
                // to 1 ticks; k = 0 gives offsets -2, -1, 0 and 1 around the latest start.
                step.start = Beats{static_cast<int>(bounds::latestStartTicks) -
                                   pick(0, 3) * 64 * ticksPerBeat + pick(-2, 1)};
                sequence.steps.push_back(step);
            }
            break;
        case 1: // drawn notes near as many as a chord or all chords hold
            for (int i = pick(1, 17); i > 0; --i)
            {
                Step step = test::randomStep(random);
                step.chord = Chord{};
                // From one note past the per-step bound down to 30 below it, all with the same
                // values.
                step.editedNotes = std::vector<EditedNote>(
                    static_cast<std::size_t>(bounds::drawnNotesPerStep - pick(-1, 30)),
                    EditedNote{60, 0, 96});
                sequence.steps.push_back(step);
            }
            break;
        case 2: // the longest chord and the most notes, or one more
        {
            Step step = test::randomStep(random);
            // The longest duration and the most notes, each one below, at or one past its bound;
            // every note has the same pitch.
            step.duration = Beats{static_cast<int>(bounds::longestStepTicks) + pick(-1, 1)};
            step.notes.notes.assign(static_cast<std::size_t>(bounds::notesPerStep + pick(-1, 1)),
                                    pick(0, 127));
            sequence.steps.push_back(step);
            break;
        }
        default:
            break;
        }
        // Prompt and description take up to 50 or up to 6,000 pieces with equal odds; the tempo
        // always stays within its range.
        sequence.prompt = longText(pick(0, 1) == 0 ? 50 : 6'000);
        sequence.description = longText(pick(0, 1) == 0 ? 50 : 6'000);
        sequence.sourceLabel = longText(700);
        sequence.bpm = pick(lowestTempo, highestTempo);

        GenerationController::Outcome outcome;
        outcome.sequence = std::move(sequence);
        outcome.label = "Built-in";
        // One result in four is marked partial.
        outcome.partial = pick(0, 3) == 0;
        // Most results answer a Generate press, whose undo step waits for a result to publish.
        if (pick(0, 3) != 0)
            processor.captureUndoWithNextResult();
        processor.applyOutcome(std::move(outcome));
        processor.copyControllerStatus();
        return "a generation result";
    }

    LumveyProcessor& processor;
    std::mt19937_64 random;
    // Blocks of earlier iterations; restores draw only from these.
    std::vector<juce::MemoryBlock> saved;
};

class ProcessorBoundsProperty : public ::testing::Test
{
protected:
    test::TemporaryHome home;
};

TEST_F(ProcessorBoundsProperty, EveryProgressionTheProcessorHoldsRestoresFromItsSavedState)
{
    const auto seed = seedToUse();
    const auto seconds = secondsToRun();
    // The seed is attached to every failure in this scope, so setting it in the environment
    // replays the run.
    SCOPED_TRACE("LUMVEY_PROPERTY_SEED=" + std::to_string(seed));

    LumveyProcessor processor;
    // Used only to load blocks; each load replaces what it held.
    LumveyProcessor mirror;
    Walk walk(processor, seed);
    // Four chords to start from, so early steps have steps to act on.
    processor.setSequence(
        test::sequenceOf({test::chordStep(test::chord(0)),
                          test::chordStep(test::chord(9, ChordQuality::Minor)),
                          test::chordStep(test::chord(5)), test::chordStep(test::chord(7))}),
        false);

    // The seconds, possibly fractional, are converted to the clock's own duration; duration_cast
    // truncates.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    int operations = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        const auto before = processor.currentSequence();
        const int undoSteps = processor.undoCount();
        const int redoSteps = processor.redoCount();
        // Cleared so that a refusal text seen afterwards comes from this step alone.
        processor.statusText = {};
        const char* name = walk.step();
        ++operations;
        SCOPED_TRACE(std::to_string(operations) + ": " + name);

        const auto held = processor.currentSequence();
        if (isRefusal(processor.statusText))
        {
            // Compares the handles currentSequence returns, not their contents, so a refused step
            // must not publish even an equal progression.
            ASSERT_EQ(held, before) << processor.statusText;
            ASSERT_EQ(processor.undoCount(), undoSteps);
            ASSERT_EQ(processor.redoCount(), redoSteps);
        }
        // These bounds must hold after every step, refused or not.
        ASSERT_EQ(stepBoundPassed(*held), std::nullopt);
        ASSERT_LE(characters(held->prompt), bounds::promptCharacters);
        ASSERT_LE(characters(held->description), bounds::descriptionCharacters);
        ASSERT_LE(characters(held->sourceLabel), bounds::sourceLabelCharacters);

        const auto block = save(processor);
        load(mirror, block);
        // For an empty progression only the not-restored check below applies.
        if (!held->steps.empty())
        {
            ASSERT_EQ(mirror.statusText, "Restored from project");
            auto expected = *held;
            // The expected result copies what a restore does: explicit starts, a restored source
            // and a default label when none was held.
            materialiseStepStarts(expected);
            expected.source = static_cast<int>(SequenceSource::Restored);
            if (expected.sourceLabel.empty())
                expected.sourceLabel = "Restored from project";
            ASSERT_TRUE(*mirror.currentSequence() == expected);
        }
        ASSERT_FALSE(mirror.statusText.startsWith("Not restored")) << mirror.statusText;
        // Saving the mirror, reloading that block into it and saving again must give identical
        // bytes.
        const auto again = save(mirror);
        load(mirror, again);
        ASSERT_TRUE(save(mirror) == again) << "a restored state saves the same bytes again";
        // Kept only after every check passed, so later restores draw from states that already
        // restored correctly.
        walk.keep(block);
    }
    // Written into the test's XML output as a property.
    RecordProperty("operations", operations);
    EXPECT_GT(operations, 0);
}

} // namespace
} // namespace lumvey
