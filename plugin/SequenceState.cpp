#include "plugin/SequenceState.h"

#include "ai/ProviderText.h"
#include "core/SavedRanges.h"
#include "core/TextNumbers.h"
#include "plugin/StateLimits.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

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

// Calls `read` with each comma-separated item of the text, empty ones included, until it
// returns false; false when it did. Empty text has no items.
template <typename ReadItem>
bool forEachItem(std::string_view text, ReadItem&& read)
{
    while (!text.empty())
    {
        const auto comma = std::min(text.find(','), text.size());
        if (!read(text.substr(0, comma)))
            return false;
        if (comma == text.size())
            break;
        text.remove_prefix(comma + 1);
        if (text.empty())
            return read(text);
    }
    return true;
}

bool isBlankItem(std::string_view item)
{
    return item.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// Each readable item that is a MIDI note, in stored order; repeats are kept. None when more
// notes than a step may hold are readable.
std::optional<std::vector<int>> parseNotes(std::string_view text)
{
    std::vector<int> notes;
    const bool withinLimit =
        forEachItem(text,
                    [&](std::string_view item)
                    {
                        if (isBlankItem(item))
                            return true;
                        if (const int note = toInt(lumvey::leadingInteger(item)); isMidiNote(note))
                            notes.push_back(note);
                        return notes.size() <= static_cast<std::size_t>(limits::notesPerStep);
                    });
    if (!withinLimit)
        return std::nullopt;
    return notes;
}

// Items of the form pitch@offset+length; an item that does not have that shape or is no drawn
// note a step keeps (a pitch outside 0..127, a negative offset or an empty length) is dropped.
// Empty when no item is kept; none when more notes than a step may hold are kept.
std::optional<std::vector<EditedNote>> parseEditedNotes(std::string_view text)
{
    std::vector<EditedNote> notes;
    const bool withinLimit = forEachItem(
        text,
        [&](std::string_view item)
        {
            // At least one character before the at sign, between it and the plus sign, and
            // after the plus sign.
            const auto at = item.find('@');
            const auto plus = at == std::string_view::npos ? at : item.find('+', at + 1);
            if (at == 0 || at == std::string_view::npos || plus == std::string_view::npos ||
                plus < at + 2 || plus + 1 >= item.size())
                return true;
            const EditedNote note{
                toInt(lumvey::leadingInteger(item.substr(0, at))),
                toInt(lumvey::leadingInteger(item.substr(at + 1, plus - at - 1))),
                toInt(lumvey::leadingInteger(item.substr(plus + 1))),
            };
            if (!isKeptDrawnNote(note))
                return true;
            notes.push_back(note);
            return notes.size() <= static_cast<std::size_t>(limits::drawnNotesPerStep);
        });
    if (!withinLimit)
        return std::nullopt;
    return notes;
}

// The attributes a step's element may hold, as places in stepAttributes().
enum StepAttribute : std::size_t
{
    ghostAttribute,
    startTicksAttribute,
    durationTicksAttribute,
    velocityAttribute,
    rootAttribute,
    qualityAttribute,
    inversionAttribute,
    inversionPinnedAttribute,
    slashBassAttribute,
    romanAttribute,
    notesAttribute,
    editedNotesAttribute,
    stepAttributeCount,
};

const std::array<const juce::Identifier*, stepAttributeCount>& stepAttributes()
{
    static const std::array<const juce::Identifier*, stepAttributeCount> all = {
        &ids::ghost,     &ids::startTicks, &ids::durationTicks, &ids::velocity,
        &ids::root,      &ids::quality,    &ids::inversion,     &ids::inversionPinned,
        &ids::slashBass, &ids::roman,      &ids::notes,         &ids::editedNotes,
    };
    return all;
}

// Every attribute of a step's element, in the order written, with its value as the step holds
// it: the writer and the count of what it writes go through the same list.
template <typename Visit>
void forEachStepAttribute(const Step& step, std::int64_t start, Visit&& visit)
{
    visit(ghostAttribute, !step.chord.has_value());
    visit(startTicksAttribute, toInt(start));
    visit(durationTicksAttribute, step.duration.ticks);
    visit(velocityAttribute, step.velocity);
    if (step.chord)
    {
        const auto& chord = *step.chord;
        visit(rootAttribute, chord.root);
        visit(qualityAttribute, static_cast<int>(chord.quality));
        visit(inversionAttribute, chord.inversion);
        visit(inversionPinnedAttribute, chord.inversionPinned);
        visit(slashBassAttribute, chord.slashBass.value_or(-1));
        visit(romanAttribute, std::string_view(chord.roman));
    }
    visit(notesAttribute, step.notes.notes);
    if (step.chord && step.editedNotes && !step.editedNotes->empty())
        visit(editedNotesAttribute, *step.editedNotes);
}

// Each step with its start by the timing rule, in one walk rather than a start query per step,
// which is quadratic.
template <typename Visit>
void forEachStepWithStart(const std::vector<Step>& steps, Visit&& visit)
{
    std::int64_t latestEnd = 0;
    for (const auto& step : steps)
    {
        const std::int64_t start = step.start ? step.start->ticks : latestEnd;
        visit(step, start);
        latestEnd = std::max(latestEnd, start + step.duration.ticks);
    }
}

// A value as the tree holds it for the writer.
juce::var treeValue(bool value)
{
    return value;
}

juce::var treeValue(int value)
{
    return value;
}

juce::var treeValue(std::string_view text)
{
    return fromUtf8(text);
}

juce::var treeValue(const std::vector<int>& notes)
{
    return joinNotes(notes);
}

juce::var treeValue(const std::vector<EditedNote>& notes)
{
    return joinEditedNotes(notes);
}

juce::ValueTree stepTree(const Step& step, std::int64_t start)
{
    juce::ValueTree tree(ids::Step);
    forEachStepAttribute(
        step, start,
        [&](StepAttribute attribute, const auto& value)
        { tree.setProperty(*stepAttributes()[attribute], treeValue(value), nullptr); });
    return tree;
}

// An identifier's name as written.
std::string_view nameOf(const juce::Identifier& name)
{
    const auto text = name.getCharPointer();
    return {text.getAddress(), text.sizeInBytes() - 1};
}

// The attributes' names as written; few and fixed, so each is measured once.
const std::array<std::string_view, stepAttributeCount>& stepAttributeNames()
{
    static const auto names = []
    {
        std::array<std::string_view, stepAttributeCount> all;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = nameOf(*stepAttributes()[i]);
        return all;
    }();
    return names;
}

// The bytes of a value as the writer writes it.
std::size_t writtenBytes(bool)
{
    return 1; // "1" or "0"
}

std::size_t writtenBytes(int value)
{
    std::array<char, 16> digits{};
    return static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
}

// A character of a value as the writer escapes it: itself where it is legal, else a named or a
// numeric character reference.
std::size_t escapedBytes(juce::juce_wchar character)
{
    const auto c = static_cast<juce::uint32>(character);
    constexpr std::string_view legalMarks = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        (c < 128 && legalMarks.find(static_cast<char>(c)) != std::string_view::npos))
        return 1;
    switch (c)
    {
    case '&':
        return 5; // &amp;
    case '"':
        return 6; // &quot;
    case '>':
    case '<':
        return 4; // &gt; &lt;
    default:
        return 3 + writtenBytes(static_cast<int>(c)); // &#N;
    }
}

std::size_t writtenBytes(std::string_view text)
{
    // ASCII text is read byte by byte, up to a NUL, where the framework's string ends; other
    // text as the framework's string decodes it.
    const auto ascii = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::size_t bytes = 0;
    if (ascii == text.end())
    {
        for (const char c : text)
        {
            if (c == '\0')
                break;
            bytes += escapedBytes(static_cast<juce::juce_wchar>(c));
        }
        return bytes;
    }
    const auto converted = fromUtf8(text);
    for (auto t = converted.getCharPointer();;)
    {
        const auto character = t.getAndAdvance();
        if (character == 0)
            return bytes;
        bytes += escapedBytes(character);
    }
}

// Lists join their items with commas.
std::size_t writtenBytes(const std::vector<int>& notes)
{
    std::size_t bytes = notes.empty() ? 0 : notes.size() - 1;
    for (const int note : notes)
        bytes += writtenBytes(note);
    return bytes;
}

std::size_t writtenBytes(const std::vector<EditedNote>& notes)
{
    // Each item is pitch@offset+length.
    std::size_t bytes = notes.empty() ? 0 : notes.size() - 1;
    for (const auto& note : notes)
        bytes +=
            writtenBytes(note.pitch) + writtenBytes(note.offset) + writtenBytes(note.length) + 2;
    return bytes;
}

// The chord as stored; bringStepIntoSavedRanges holds it to its ranges.
Chord readChord(const juce::ValueTree& tree)
{
    Chord chord;
    chord.root = readInt(tree, ids::root, 0);
    chord.quality = static_cast<ChordQuality>(readInt(tree, ids::quality, 0));
    chord.inversion = readInt(tree, ids::inversion, 0);
    chord.inversionPinned = readBool(tree, ids::inversionPinned, false);
    chord.slashBass = readInt(tree, ids::slashBass, -1);
    chord.roman = toStd(readText(tree, ids::roman));
    return chord;
}

// What the steps read so far add up to.
struct StepsSoFar
{
    // The latest end: the start of a step stored without one.
    std::int64_t runningEnd = 0;
    std::int64_t drawnNotes = 0;
};

// The step, or the bound of a saved step it passes: its own, or the drawn notes of all steps.
std::variant<Step, StepBound> readStep(const juce::ValueTree& tree, StepsSoFar& soFar)
{
    // The values as stored, read as ints (a value beyond their range lies beyond the bounds as
    // well), then held to their ranges as every progression the program publishes is.
    Step step;
    step.start = Beats{tree.hasProperty(ids::startTicks) ? readInt(tree, ids::startTicks, 0)
                                                         : toInt(soFar.runningEnd)};
    step.duration = Beats{readInt(tree, ids::durationTicks, defaultStepTicks)};
    step.velocity = readInt(tree, ids::velocity, defaultVelocity);
    if (!readBool(tree, ids::ghost, false))
        step.chord = readChord(tree);
    // The lists keep their notes one by one as they are read, so that no list grows past what a
    // step may hold; a rest's drawn notes are not read at all.
    bool tooManyDrawnNotes = false;
    if (step.chord && tree.hasProperty(ids::editedNotes))
    {
        auto drawn = parseEditedNotes(utf8Of(readText(tree, ids::editedNotes)));
        tooManyDrawnNotes = !drawn;
        if (drawn)
            step.editedNotes = std::move(*drawn);
    }
    auto notes = parseNotes(utf8Of(readText(tree, ids::notes)));
    if (notes)
        step.notes.notes = std::move(*notes);
    bringStepIntoSavedRanges(step);

    const std::int64_t start = step.start->ticks;
    const std::int64_t duration = step.duration.ticks;
    if (start > limits::latestStartTicks)
        return StepBound::Start;
    if (duration > limits::longestStepTicks)
        return StepBound::Length;
    soFar.runningEnd = std::max(soFar.runningEnd, start + duration);
    if (tooManyDrawnNotes)
        return StepBound::DrawnNotes;
    soFar.drawnNotes += step.editedNotes ? static_cast<std::int64_t>(step.editedNotes->size()) : 0;
    if (soFar.drawnNotes > limits::drawnNotesInAll)
        return StepBound::DrawnNotesInAll;
    if (!notes)
        return StepBound::Notes;
    return step;
}

} // namespace

StepsShape stepsShapeOf(const std::vector<Step>& steps)
{
    StepsShape shape;
    const auto& names = stepAttributeNames();
    std::array<bool, stepAttributeCount> used{};
    // "<Step" and "/>", and each attribute's blank, equals sign and quotes.
    const std::size_t elementBytes = 1 + nameOf(ids::Step).size() + 2;
    constexpr std::size_t attributeMarks = 4;
    forEachStepWithStart(steps,
                         [&](const Step& step, std::int64_t start)
                         {
                             std::size_t text = elementBytes;
                             int attributes = 0;
                             forEachStepAttribute(
                                 step, start,
                                 [&](StepAttribute attribute, const auto& value)
                                 {
                                     const auto valueBytes = writtenBytes(value);
                                     text += attributeMarks + names[attribute].size() + valueBytes;
                                     shape.longestValue = std::max(shape.longestValue, valueBytes);
                                     used[attribute] = true;
                                     ++attributes;
                                 });
                             shape.textBytes += text;
                             shape.attributes += attributes;
                             shape.mostAttributes = std::max(shape.mostAttributes, attributes);
                             ++shape.elements;
                         });
    if (steps.empty())
        return shape;
    shape.names.push_back(nameOf(ids::Step));
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i])
            shape.names.push_back(names[i]);
    return shape;
}

juce::ValueTree headerTree(const Sequence& sequence)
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
    return tree;
}

juce::ValueTree toValueTree(const Sequence& sequence)
{
    auto tree = headerTree(sequence);
    forEachStepWithStart(sequence.steps, [&](const Step& step, std::int64_t start)
                         { tree.appendChild(stepTree(step, start), nullptr); });
    return tree;
}

std::variant<Sequence, Refusal> readSequence(const juce::ValueTree& tree)
{
    Sequence sequence;
    if (!tree.isValid() || !tree.hasType(ids::LumveySequence))
        return sequence;

    // The header as stored; bringHeaderIntoSavedRanges holds it to its ranges once the steps are
    // read.
    sequence.key.tonic = readInt(tree, ids::keyTonic, 0);
    sequence.key.mode = static_cast<Mode>(readInt(tree, ids::keyMode, 0));
    sequence.genre = static_cast<Genre>(readInt(tree, ids::genre, 0));
    sequence.bpm = readInt(tree, ids::bpm, 110);
    sequence.timeSignature.numerator = readInt(tree, ids::timeSigNumerator, 4);
    sequence.timeSignature.denominator = readInt(tree, ids::timeSigDenominator, 4);
    sequence.seed = readUnsigned64(readText(tree, ids::seed));
    sequence.prompt = toStd(readText(tree, ids::prompt));
    sequence.sourceLabel = toStd(readText(tree, ids::sourceLabel));
    sequence.source = readInt(tree, ids::source, static_cast<int>(SequenceSource::Restored));
    sequence.description = toStd(readText(tree, ids::description));
    sequence.presetId = toStd(readText(tree, ids::presetId));

    StepsSoFar soFar;
    for (const auto& child : tree)
    {
        if (!child.hasType(ids::Step))
            continue;
        auto step = readStep(child, soFar);
        if (const auto* bound = std::get_if<StepBound>(&step))
            return refusalOf(*bound);
        sequence.steps.push_back(std::move(std::get<Step>(step)));
    }

    sequence.loopStart = readInt(tree, ids::loopStart, 0);
    sequence.loopEnd = readInt(tree, ids::loopEnd, -1);
    bringHeaderIntoSavedRanges(sequence);
    return sequence;
}

Sequence fromValueTree(const juce::ValueTree& tree)
{
    auto read = readSequence(tree);
    if (auto* sequence = std::get_if<Sequence>(&read))
        return std::move(*sequence);
    return {};
}

} // namespace lumvey::state
