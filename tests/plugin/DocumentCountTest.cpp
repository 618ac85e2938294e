#include "plugin/DocumentCount.h"

#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"
#include "plugin/SequenceState.h"
#include "plugin/StateBlock.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether a state's document keeps within its limits, counted without writing the steps, agrees
// with the document written with them, at each limit and one past it.

namespace lumvey
{
namespace
{

using state::Refusal;
using test::chord;
using test::chordStep;
using test::restStep;

// A state's tree as a save writes one: parameters, then the processor's own part; and elements a
// restored state may have brought along, before that part or after it.
juce::ValueTree stateTree(int junkBefore, int junkAfter)
{
    juce::ValueTree tree("Lumvey");
    for (int i = 0; i < 30; ++i)
        tree.appendChild(juce::ValueTree("PARAM")
                             .setProperty("id", "p" + juce::String(i), nullptr)
                             .setProperty("value", i * 0.5, nullptr),
                         nullptr);
    const auto junk = [&](int count)
    {
        for (int i = 0; i < count; ++i)
            tree.appendChild(juce::ValueTree("Junk")
                                 .setProperty("roman", "x", nullptr)
                                 .setProperty("a", i, nullptr),
                             nullptr);
    };
    junk(junkBefore);
    tree.appendChild(juce::ValueTree("LumveyState").setProperty("providerId", "local", nullptr),
                     nullptr);
    junk(junkAfter);
    return tree;
}

juce::MemoryBlock blockOf(juce::ValueTree tree, const Sequence& sequence, bool withSteps)
{
    tree = tree.createCopy();
    tree.getChildWithName("LumveyState")
        .appendChild(withSteps ? state::toValueTree(sequence) : state::headerTree(sequence),
                     nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
    return block;
}

// Chords with labels the writer escapes and drawn notes, rests, explicit starts and starts that
// follow the others: every kind of attribute a step writes.
Sequence variedProgression()
{
    std::vector<Step> steps;
    for (int i = 0; i < 40; ++i)
    {
        auto step = i % 7 == 6 ? restStep(96 * (1 + i % 3))
                               : chordStep(chord(i % 12, static_cast<ChordQuality>(i % 34)),
                                           96 * (1 + i % 5),
                                           i % 4 == 0 ? std::optional(i * 500) : std::nullopt);
        if (step.chord)
        {
            step.chord->roman = i % 3 == 0   ? std::string(64, '&')
                                : i % 3 == 1 ? "b\xE2\x99\xAD"
                                               "VII\"<>"
                                             : "\xF4\x8F\xBF\xBF";
            step.chord->slashBass = i % 5 == 0 ? std::optional(i % 12) : std::nullopt;
            if (i % 6 == 1)
                step.editedNotes =
                    std::vector<EditedNote>{{48 + i % 12, 0, 48}, {60, 48 + i, 480 * i}};
        }
        steps.push_back(step);
    }
    auto sequence = test::sequenceOf(steps);
    revoiceSequence(sequence, {});
    sequence.prompt = "a prompt \"quoted\" & <marked>";
    return sequence;
}

TEST(DocumentCount, AgreesWithTheWrittenDocumentAtEachLimitAndOnePastIt)
{
    const auto sequence = variedProgression();
    struct Case
    {
        const char* name;
        int junkBefore;
        int junkAfter;
        // Sets the limits of the document with the steps, measured as written: at each of them,
        // or one short of it.
        std::function<void(XmlShapeLimits&, const XmlShapeLimits&)> limit;
        std::optional<Refusal> refusal;
        bool decided = true;
    };
    const auto at = [](auto member)
    {
        return [member](XmlShapeLimits& limits, const XmlShapeLimits& written)
        {
            limits.*member = written.*member;
        };
    };
    const auto pastBy = [](auto member, int by)
    {
        return [member, by](XmlShapeLimits& limits, const XmlShapeLimits& written)
        {
            limits.*member = written.*member - static_cast<decltype(written.*member)>(by);
        };
    };
    const auto both = [](auto first, auto second)
    {
        return [first, second](XmlShapeLimits& limits, const XmlShapeLimits& written)
        {
            first(limits, written);
            second(limits, written);
        };
    };
    using L = XmlShapeLimits;
    const Case cases[] = {
        {"within every limit", 0, 0, [](L&, const L&) {}, std::nullopt},
        {"text at its limit", 0, 0, at(&L::textBytes), std::nullopt},
        {"text past it", 0, 0, pastBy(&L::textBytes, 1), Refusal::Text},
        {"elements at their limit", 5, 5, at(&L::elements), std::nullopt},
        {"elements past it", 5, 5, pastBy(&L::elements, 1), Refusal::Elements},
        {"attributes at their limit", 5, 5, at(&L::attributes), std::nullopt},
        {"attributes past it", 5, 5, pastBy(&L::attributes, 1), Refusal::Attributes},
        {"names at their limit, some shared with elements of the state's own", 5, 5,
         at(&L::distinctNames), std::nullopt},
        {"names past it", 0, 5, pastBy(&L::distinctNames, 1), Refusal::DistinctNames},
        {"the longest value, a step's, at its limit", 0, 0, at(&L::valueBytes), std::nullopt},
        {"the longest value past it", 0, 0, pastBy(&L::valueBytes, 1), Refusal::ValueLength},
        {"text and elements past theirs: the text is checked first", 5, 5,
         both(pastBy(&L::textBytes, 1), pastBy(&L::elements, 1)), Refusal::Text},
        // Which of two the scan meets first depends on where they are passed: only the whole
        // document can tell.
        {"elements and attributes past theirs, elements of its own after the steps", 0, 50,
         both(pastBy(&L::elements, 1), pastBy(&L::attributes, 1)), std::nullopt, false},
        {"elements and attributes past theirs, elements of its own before them", 50, 0,
         both(pastBy(&L::elements, 1), pastBy(&L::attributes, 1)), std::nullopt, false},
        // The document without the steps is past its limit too.
        {"elements past theirs by more than the steps", 0, 50,
         pastBy(&L::elements, static_cast<int>(sequence.steps.size()) + 1), std::nullopt, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto tree = stateTree(c.junkBefore, c.junkAfter);
        const auto with = blockOf(tree, sequence, true);
        const auto without = blockOf(tree, sequence, false);

        // The document with the steps as the scan measures it.
        auto generous = state::limits::document;
        XmlShapeCounts counts;
        ASSERT_EQ(state::blockRefusal(with.getData(), with.getSize(), generous, counts),
                  std::nullopt);
        XmlShapeLimits written = generous;
        written.textBytes = with.getSize() - 9;
        written.elements = counts.elements;
        written.attributes = counts.attributes;
        written.distinctNames = static_cast<int>(counts.names.size());
        written.valueBytes = 64 * 5; // the labels of 64 ampersands, "&amp;" each as written
        auto limits = generous;
        c.limit(limits, written);

        const auto truth = state::blockRefusal(with.getData(), with.getSize(), limits);
        const auto counted = state::countedDocument(without, sequence.steps, limits);
        EXPECT_EQ(counted.decided, c.decided);
        if (c.decided)
        {
            EXPECT_EQ(counted.refusal, c.refusal);
            EXPECT_EQ(truth, c.refusal);
        }
        else
        {
            EXPECT_NE(truth, std::nullopt);
        }
    }
}

// Without steps there is nothing to count: the document is the one written without them.
TEST(DocumentCount, AProgressionWithoutStepsIsItsDocumentWithoutThem)
{
    auto sequence = variedProgression();
    sequence.steps.clear();
    const auto without = blockOf(stateTree(0, 0), sequence, false);
    auto limits = state::limits::document;
    limits.textBytes = without.getSize() - 9;
    EXPECT_EQ(state::countedDocument(without, {}, limits).refusal, std::nullopt);
    EXPECT_TRUE(state::countedDocument(without, {}, limits).decided);
    limits.textBytes -= 1;
    EXPECT_FALSE(state::countedDocument(without, {}, limits).decided);
}

} // namespace
} // namespace lumvey
