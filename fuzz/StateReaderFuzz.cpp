// Saved plug-in state comes from hosts and project files: its reader must survive any bytes,
// give only progressions within the format's limits, and give the same progression again when
// what it read is saved and read back.
#include "core/SequenceBounds.h"
#include "plugin/SequenceState.h"
#include "plugin/StateBlock.h"
#include "plugin/StateLimits.h"
#include "plugin/StateValues.h"

#include <cstdint>
#include <cstdlib>
#include <variant>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLimits(const lumvey::Sequence& sequence)
{
    check(sequence.key.tonic >= 0 && sequence.key.tonic <= 11);
    check(static_cast<int>(sequence.key.mode) >= 0 && static_cast<int>(sequence.key.mode) <= 13);
    check(static_cast<int>(sequence.genre) >= 0 && static_cast<int>(sequence.genre) <= 10);
    check(sequence.bpm >= 40 && sequence.bpm <= 220);
    check(sequence.timeSignature.numerator >= 1 && sequence.timeSignature.numerator <= 16);
    check(sequence.timeSignature.denominator >= 1 && sequence.timeSignature.denominator <= 16);
    check(sequence.source >= 0 && sequence.source <= 5);
    check(sequence.loopStart >= 0 && sequence.loopStart < std::max<int>(1, static_cast<int>(sequence.steps.size())));
    namespace limits = lumvey::state::limits;
    std::size_t drawnNotes = 0;
    for (const auto& step : sequence.steps)
    {
        drawnNotes += step.editedNotes ? step.editedNotes->size() : 0;
        check(drawnNotes <= static_cast<std::size_t>(limits::drawnNotesInAll));
        check(step.start && step.start->ticks >= 0 && step.start->ticks <= limits::latestStartTicks);
        check(step.duration.ticks >= 1 && step.duration.ticks <= limits::longestStepTicks);
        check(step.notes.notes.size() <= static_cast<std::size_t>(limits::notesPerStep));
        check(!step.editedNotes || step.editedNotes->size() <= static_cast<std::size_t>(limits::drawnNotesPerStep));
        check(step.velocity >= 1 && step.velocity <= 127);
        for (const int note : step.notes.notes)
            check(note >= 0 && note <= 127);
        if (step.chord)
        {
            check(step.chord->root >= 0 && step.chord->root <= 11);
            check(static_cast<int>(step.chord->quality) >= 0 && static_cast<int>(step.chord->quality) <= 33);
            check(step.chord->inversion >= 0);
            check(!step.chord->slashBass || (*step.chord->slashBass >= 0 && *step.chord->slashBass <= 11));
        }
        check(!step.editedNotes || (step.chord && !step.editedNotes->empty()));
        if (step.editedNotes)
            for (const auto& note : *step.editedNotes)
                check(note.pitch >= 0 && note.pitch <= 127 && note.offset >= 0 && note.length > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumvey;
    const auto limitedSize = std::min<std::size_t>(size, 1 << 20);
    auto block = state::readBlock(data, static_cast<int>(limitedSize));
    const auto* xml = std::get_if<std::unique_ptr<juce::XmlElement>>(&block);
    // The checks before parsing (the ones a progression's own state is held to) refuse what the
    // reader refuses, for the same reason, but for documents that do not parse.
    const auto refusedEarly = state::blockRefusal(data, limitedSize);
    if (xml == nullptr)
    {
        check(std::get<state::Refusal>(block) == refusedEarly.value_or(state::Refusal::Damaged));
        return 0;
    }
    check(!refusedEarly);

    const auto tree = juce::ValueTree::fromXml(**xml);
    for (const auto& child : tree)
        if (child.hasType("PARAM"))
            (void) state::leadingNumber(child["value"].toString());
    const auto settings = tree.getChildWithName("LumveyState");
    if (!settings.isValid())
        return 0;
    (void) state::readBool(settings, "scaleLocked", false);
    (void) state::readInt(settings, "rhythmPattern", 1);
    (void) state::readDouble(settings, "rhythmAmount", 0.7);

    const auto read = state::readSequence(settings.getChildWithName(state::ids::LumveySequence));
    const auto* sequence = std::get_if<Sequence>(&read);
    if (sequence == nullptr)
        return 0;
    checkLimits(*sequence);
    // What the reader takes lies within the bounds the program keeps its progressions in.
    check(!stepBoundPassed(*sequence));
    const auto again = state::readSequence(state::toValueTree(*sequence));
    check(std::holds_alternative<Sequence>(again) && std::get<Sequence>(again) == *sequence);
    return 0;
}
