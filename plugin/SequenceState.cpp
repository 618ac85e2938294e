#include "plugin/SequenceState.h"

#include "ai/ProviderText.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <limits>

namespace lumvey::state
{
namespace
{

constexpr int formatVersion = 3;
constexpr int defaultStepTicks = 384;
constexpr int defaultVelocity = 96;

std::string toStd(const juce::String& text)
{
    return text.toStdString();
}

int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

juce::String joinNotes(const std::vector<int>& notes)
{
    juce::StringArray items;
    for (const int note : notes)
        items.add(juce::String(note));
    return items.joinIntoString(",");
}

juce::String joinEditedNotes(const std::vector<EditedNote>& notes)
{
    juce::StringArray items;
    for (const auto& note : notes)
        items.add(juce::String(note.pitch) + "@" + juce::String(note.offset) + "+" +
                  juce::String(note.length));
    return items.joinIntoString(",");
}

// Each readable item that is a MIDI note, in stored order; repeats are kept.
std::vector<int> parseNotes(const juce::String& text)
{
    std::vector<int> notes;
    for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
    {
        if (item.trim().isEmpty())
            continue;
        const auto note = leadingInteger(item);
        if (note >= 0 && note <= 127)
            notes.push_back(static_cast<int>(note));
    }
    return notes;
}

// Items of the form pitch@offset+length; an item that does not have that shape or holds a
// pitch outside 0..127, a negative offset or an empty length is dropped.
std::optional<std::vector<EditedNote>> parseEditedNotes(const juce::String& text)
{
    std::vector<EditedNote> notes;
    for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
    {
        const int at = item.indexOfChar('@');
        const int plus = at < 0 ? -1 : item.indexOfChar(at + 1, '+');
        if (at < 1 || plus < at + 2 || plus >= item.length() - 1)
            continue;
        const auto pitch = leadingInteger(item.substring(0, at).trim());
        const auto offset = leadingInteger(item.substring(at + 1, plus).trim());
        const auto length = leadingInteger(item.substring(plus + 1).trim());
        if (pitch < 0 || pitch > 127 || offset < 0 || length <= 0)
            continue;
        notes.push_back({static_cast<int>(pitch), toInt(offset), toInt(length)});
    }
    if (notes.empty())
        return std::nullopt;
    return notes;
}

juce::ValueTree stepTree(const Step& step, std::int64_t start)
{
    juce::ValueTree tree(ids::Step);
    tree.setProperty(ids::ghost, !step.chord.has_value(), nullptr);
    tree.setProperty(ids::startTicks, toInt(start), nullptr);
    tree.setProperty(ids::durationTicks, step.duration.ticks, nullptr);
    tree.setProperty(ids::velocity, step.velocity, nullptr);
    if (step.chord)
    {
        const auto& chord = *step.chord;
        tree.setProperty(ids::root, chord.root, nullptr);
        tree.setProperty(ids::quality, static_cast<int>(chord.quality), nullptr);
        tree.setProperty(ids::inversion, chord.inversion, nullptr);
        tree.setProperty(ids::inversionPinned, chord.inversionPinned, nullptr);
        tree.setProperty(ids::slashBass, chord.slashBass.value_or(-1), nullptr);
        tree.setProperty(ids::roman, fromUtf8(chord.roman), nullptr);
    }
    tree.setProperty(ids::notes, joinNotes(step.notes.notes), nullptr);
    if (step.chord && step.editedNotes && !step.editedNotes->empty())
        tree.setProperty(ids::editedNotes, joinEditedNotes(*step.editedNotes), nullptr);
    return tree;
}

Chord readChord(const juce::ValueTree& tree)
{
    Chord chord;
    chord.root = normalisePitchClass(readInt(tree, ids::root, 0));
    chord.quality = static_cast<ChordQuality>(std::clamp(readInt(tree, ids::quality, 0), 0, 33));
    chord.inversion = std::max(readInt(tree, ids::inversion, 0), 0);
    chord.inversionPinned = readBool(tree, ids::inversionPinned, false);
    if (const int bass = readInt(tree, ids::slashBass, -1); bass >= 0)
        chord.slashBass = normalisePitchClass(bass);
    chord.roman = toStd(readText(tree, ids::roman));
    return chord;
}

// `runningEnd` is the latest end of the steps read so far: the start of a step stored without
// one.
Step readStep(const juce::ValueTree& tree, std::int64_t& runningEnd)
{
    Step step;
    const auto start = std::max<std::int64_t>(
        tree.hasProperty(ids::startTicks) ? readInt(tree, ids::startTicks, 0) : toInt(runningEnd),
        0);
    const int duration = std::max(readInt(tree, ids::durationTicks, defaultStepTicks), 1);
    step.start = Beats{toInt(start)};
    step.duration = Beats{duration};
    runningEnd = std::max(runningEnd, start + duration);

    step.velocity = std::clamp(readInt(tree, ids::velocity, defaultVelocity), 1, 127);
    if (!readBool(tree, ids::ghost, false))
    {
        step.chord = readChord(tree);
        if (tree.hasProperty(ids::editedNotes))
            step.editedNotes = parseEditedNotes(readText(tree, ids::editedNotes));
    }
    step.notes.notes = parseNotes(readText(tree, ids::notes));
    return step;
}

} // namespace

juce::ValueTree toValueTree(const Sequence& sequence)
{
    juce::ValueTree tree(ids::LumveySequence);
    tree.setProperty(ids::version, formatVersion, nullptr);
    tree.setProperty(ids::keyTonic, sequence.key.tonic, nullptr);
    tree.setProperty(ids::keyMode, static_cast<int>(sequence.key.mode), nullptr);
    tree.setProperty(ids::genre, static_cast<int>(sequence.genre), nullptr);
    tree.setProperty(ids::bpm, sequence.bpm, nullptr);
    tree.setProperty(ids::timeSigNumerator, sequence.timeSignature.numerator, nullptr);
    tree.setProperty(ids::timeSigDenominator, sequence.timeSignature.denominator, nullptr);
    // As text: the framework's number values are signed and would wrap the upper half.
    tree.setProperty(ids::seed, juce::String(static_cast<juce::uint64>(sequence.seed)), nullptr);
    tree.setProperty(ids::prompt, fromUtf8(sequence.prompt), nullptr);
    tree.setProperty(ids::sourceLabel, fromUtf8(sequence.sourceLabel), nullptr);
    tree.setProperty(ids::source, sequence.source, nullptr);
    tree.setProperty(ids::description, fromUtf8(sequence.description), nullptr);
    tree.setProperty(ids::presetId, fromUtf8(sequence.presetId), nullptr);
    tree.setProperty(ids::loopStart, sequence.loopStart, nullptr);
    tree.setProperty(ids::loopEnd, sequence.loopEnd, nullptr);

    // One walk of the timing rule rather than a start query per step, which is quadratic.
    std::int64_t latestEnd = 0;
    for (const auto& step : sequence.steps)
    {
        const std::int64_t start = step.start ? step.start->ticks : latestEnd;
        tree.appendChild(stepTree(step, start), nullptr);
        latestEnd = std::max(latestEnd, start + step.duration.ticks);
    }
    return tree;
}

Sequence fromValueTree(const juce::ValueTree& tree)
{
    Sequence sequence;
    if (!tree.isValid() || !tree.hasType(ids::LumveySequence))
        return sequence;

    sequence.key.tonic = normalisePitchClass(readInt(tree, ids::keyTonic, 0));
    sequence.key.mode = static_cast<Mode>(std::clamp(readInt(tree, ids::keyMode, 0), 0, 13));
    sequence.genre = static_cast<Genre>(std::clamp(readInt(tree, ids::genre, 0), 0, 10));
    sequence.bpm = std::clamp(readInt(tree, ids::bpm, 110), lowestTempo, highestTempo);
    sequence.timeSignature.numerator = std::clamp(readInt(tree, ids::timeSigNumerator, 4), 1, 16);
    sequence.timeSignature.denominator =
        std::clamp(readInt(tree, ids::timeSigDenominator, 4), 1, 16);
    sequence.seed = readUnsigned64(readText(tree, ids::seed));
    sequence.prompt = toStd(readText(tree, ids::prompt));
    sequence.sourceLabel = toStd(readText(tree, ids::sourceLabel));
    sequence.source =
        std::clamp(readInt(tree, ids::source, static_cast<int>(SequenceSource::Restored)), 0, 5);
    sequence.description = toStd(readText(tree, ids::description));
    sequence.presetId = toStd(readText(tree, ids::presetId));

    std::int64_t runningEnd = 0;
    for (const auto& child : tree)
        if (child.hasType(ids::Step))
            sequence.steps.push_back(readStep(child, runningEnd));

    const int lastIndex = std::max(static_cast<int>(std::min<std::size_t>(
                                       sequence.steps.size(), std::numeric_limits<int>::max())),
                                   1) -
                          1;
    sequence.loopStart = std::clamp(readInt(tree, ids::loopStart, 0), 0, lastIndex);
    sequence.loopEnd = readInt(tree, ids::loopEnd, -1);
    return sequence;
}

} // namespace lumvey::state
