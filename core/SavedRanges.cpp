#include "core/SavedRanges.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace lumvey
{
namespace
{

// The last value of each enumeration a saved state holds.
constexpr int lastMode = static_cast<int>(Mode::WholeTone);
constexpr int lastGenre = static_cast<int>(Genre::Folk);
constexpr int lastQuality = static_cast<int>(ChordQuality::Power);
constexpr int lastSource = static_cast<int>(SequenceSource::Edited);
constexpr int longestMetre = 16;

template <typename Enum>
Enum clampedEnum(Enum value, int last)
{
    return static_cast<Enum>(std::clamp(static_cast<int>(value), 0, last));
}

// A start as the saved form writes it: a tick count of an int.
int writtenTicks(std::int64_t ticks)
{
    return static_cast<int>(std::clamp<std::int64_t>(ticks, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The text as the framework's strings carry it through a saved state and back.
void makeCarriable(std::string& text)
{
    if (text.find('\0') == std::string::npos && isValidUtf8(text))
        return;
    auto valid = validUtf8PerCodePoint(text);
    std::erase(valid, '\0');
    text = std::move(valid);
}

} // namespace

bool isMidiNote(int note)
{
    return note >= 0 && note <= 127;
}

bool isKeptDrawnNote(const EditedNote& note)
{
    return isMidiNote(note.pitch) && note.offset >= 0 && note.length > 0;
}

void bringStepIntoSavedRanges(Step& step)
{
    if (step.start)
        step.start->ticks = std::max(step.start->ticks, 0);
    step.duration.ticks = std::max(step.duration.ticks, 1);
    step.velocity = std::clamp(step.velocity, 1, 127);
    if (step.chord)
    {
        auto& chord = *step.chord;
        chord.root = normalisePitchClass(chord.root);
        chord.quality = clampedEnum(chord.quality, lastQuality);
        chord.inversion = std::max(chord.inversion, 0);
        if (chord.slashBass)
            chord.slashBass = *chord.slashBass < 0
                                  ? std::nullopt
                                  : std::optional<int>(normalisePitchClass(*chord.slashBass));
    }
    std::erase_if(step.notes.notes, [](int note) { return !isMidiNote(note); });
    if (step.editedNotes)
    {
        std::erase_if(*step.editedNotes,
                      [](const EditedNote& note) { return !isKeptDrawnNote(note); });
        if (!step.chord || step.editedNotes->empty())
            step.editedNotes.reset();
    }
}

void bringHeaderIntoSavedRanges(Sequence& sequence)
{
    sequence.key.tonic = normalisePitchClass(sequence.key.tonic);
    sequence.key.mode = clampedEnum(sequence.key.mode, lastMode);
    sequence.genre = clampedEnum(sequence.genre, lastGenre);
    sequence.bpm = std::clamp(sequence.bpm, lowestTempo, highestTempo);
    auto& metre = sequence.timeSignature;
    metre.numerator = std::clamp(metre.numerator, 1, longestMetre);
    metre.denominator = std::clamp(metre.denominator, 1, longestMetre);
    sequence.source = std::clamp(sequence.source, 0, lastSource);
    const int lastStep = std::max(static_cast<int>(sequence.steps.size()), 1) - 1;
    sequence.loopStart = std::clamp(sequence.loopStart, 0, lastStep);
}

void bringIntoSavedRanges(Sequence& sequence)
{
    // The saved form writes every step's start, its own or the latest end of the steps before it
    // as they stand, and the reader takes it as the step's explicit start. A step that follows
    // the others keeps doing so while the steps brought into range end where those written do.
    std::int64_t writtenEnd = 0;
    std::int64_t heldEnd = 0;
    for (auto& step : sequence.steps)
    {
        const std::int64_t written = step.start ? step.start->ticks : writtenEnd;
        writtenEnd = std::max(writtenEnd, written + step.duration.ticks);
        const int read = std::max(writtenTicks(written), 0);

        bringStepIntoSavedRanges(step);
        if (step.start || read != heldEnd)
            step.start = Beats{read};
        heldEnd = std::max(heldEnd, std::int64_t{read} + step.duration.ticks);
    }
    bringHeaderIntoSavedRanges(sequence);

    makeCarriable(sequence.prompt);
    makeCarriable(sequence.description);
    makeCarriable(sequence.sourceLabel);
    makeCarriable(sequence.presetId);
    for (auto& step : sequence.steps)
        if (step.chord)
            makeCarriable(step.chord->roman);
}

} // namespace lumvey
