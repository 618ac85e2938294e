#include "plugin/PluginProcessor.h"

#include "ai/ProviderRegistry.h"
#include "core/SavedRanges.h"
#include "plugin/DocumentCount.h"
#include "plugin/SequenceState.h"
#include "plugin/StateBlock.h"
#include "plugin/StateLimits.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace lumvey
{
namespace
{

// The processor's own settings, saved beside the parameters. Stored in users' projects: never
// rename one.
const juce::Identifier lumveyStateId{"LumveyState"};
const juce::Identifier providerIdProperty{"providerId"};
const juce::Identifier modelProperty{"model"};
const juce::Identifier scaleLockedProperty{"scaleLocked"};
const juce::Identifier rhythmPatternProperty{"rhythmPattern"};
const juce::Identifier rhythmAmountProperty{"rhythmAmount"};

const juce::Identifier paramType{"PARAM"};
const juce::Identifier paramId{"id"};
const juce::Identifier paramValue{"value"};

const char* const restoredText = "Restored from project";

// Every value of one of our parameters is read here and stored as the number it is, so that the
// parameter tree never converts the saved text itself: the framework's number reader overflows
// its exponent arithmetic on hostile text. A value that reads as no number would become a NaN
// parameter value (and NaN audio and controls); without it the parameter takes its default, as a
// missing one does.
void readParameterValues(juce::ValueTree& tree,
                         const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (!child.hasType(paramType) || !child.hasProperty(paramValue) ||
            parameters.getParameter(child[paramId].toString()) == nullptr)
            continue;
        const double value = state::leadingNumber(child[paramValue].toString());
        if (std::isnan(value))
            child.removeProperty(paramValue, nullptr);
        else
            child.setProperty(paramValue, value, nullptr);
    }
}

// The document bounds the state of a published progression keeps within: a restore's, but for
// 64 KiB of the text kept back for what may grow without a new progression (the parameters'
// values as written, the model name of at most 256 characters, the provider id).
XmlShapeLimits publishableDocument()
{
    auto limits = state::limits::document;
    limits.textBytes -= 64 * 1024;
    return limits;
}

} // namespace

LumveyProcessor::SavedSettings LumveyProcessor::savedSettings() const
{
    SavedSettings saved;
    {
        const juce::ScopedLock scoped(settings.lock);
        saved.providerId = settings.providerId;
    }
    saved.model = settings.model(saved.providerId);
    saved.scaleLocked = scaleLocked.load();
    saved.rhythmPattern = rhythmPattern.load();
    saved.rhythmAmount = rhythmAmount.load();
    return saved;
}

void LumveyProcessor::writeState(juce::ValueTree tree, const SavedSettings& saved,
                                 const Sequence* sequence, juce::MemoryBlock& destination,
                                 bool withSteps)
{
    auto own = tree.getChildWithName(lumveyStateId);
    if (!own.isValid())
    {
        own = juce::ValueTree(lumveyStateId);
        tree.appendChild(own, nullptr);
    }

    own.setProperty(providerIdProperty, saved.providerId, nullptr);
    // A restore takes only a model name it accepts, and ignores an empty one; any other name
    // (typed on the settings page, it may be of any length) is written as empty, which restores
    // the same and keeps the value short.
    own.setProperty(
        modelProperty,
        LumveySettings::isAcceptableModelName(saved.model) ? saved.model : juce::String(), nullptr);
    own.setProperty(scaleLockedProperty, saved.scaleLocked, nullptr);
    own.setProperty(rhythmPatternProperty, saved.rhythmPattern, nullptr);
    own.setProperty(rhythmAmountProperty, saved.rhythmAmount, nullptr);

    if (sequence != nullptr)
    {
        own.removeAllChildren(nullptr);
        own.appendChild(withSteps ? state::toValueTree(*sequence) : state::headerTree(*sequence),
                        nullptr);
    }

    const auto xml = tree.createXml();
    // Only the document is written from here on: the copied tree, which for a long progression
    // is several times the size of the text, goes first.
    own = {};
    tree = {};
    if (xml != nullptr)
        copyXmlToBinary(*xml, destination);
}

std::optional<state::Refusal> LumveyProcessor::admit(Sequence& sequence, const SavedSettings& saved)
{
    // What is published is what a restore of its state gives back: values in the ranges the
    // reader holds them to, text the framework's strings carry, cut to its bounds.
    bringIntoSavedRanges(sequence);
    cutFreeText(sequence);
    return refusalOf(sequence, saved);
}

std::optional<state::Refusal> LumveyProcessor::refusalOf(const Sequence& sequence,
                                                         const SavedSettings& saved)
{
    if (const auto bound = stepBoundPassed(sequence))
        return state::refusalOf(*bound);
    // Every step is an element of its own: no need to write a document that cannot be read.
    if (sequence.steps.size() >= static_cast<std::size_t>(state::limits::elements))
        return state::Refusal::Elements;

    // The document as a save would write it, checked as a restore checks it before parsing: it
    // is the framework's writing of a tree of our own, so it parses, and it is ours. A little of
    // the text bound is kept back for what changes without a new progression: the parameters'
    // values, the provider and the model name.
    const auto limits = publishableDocument();
    const auto tree = parameters.copyState();
    juce::MemoryBlock block;

    // Writing every step costs far more than the edit that made them (some 5 ms a thousand
    // steps), and scanning them as much again. So the state is written without its steps, and
    // what they add is counted: only where that cannot decide is the whole document needed.
    if (!sequence.steps.empty())
    {
        writeState(tree, saved, &sequence, block, false);
        if (const auto counted = state::countedDocument(block, sequence.steps, limits);
            counted.decided)
            return counted.refusal;
    }
    writeState(tree, saved, &sequence, block);
    return state::blockRefusal(block.getData(), block.getSize(), limits);
}

void LumveyProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    // Every parameter writes its value into its PARAM child, then the tree is copied under the
    // parameter tree's lock.
    auto tree = parameters.copyState();
    const auto saved = savedSettings();
    const auto sequence = currentSequence();
    writeState(std::move(tree), saved, sequence.get(), destination);
}

void LumveyProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The standalone window reloads its last state at every launch; ignoring it until the
    // editor exists makes every launch start from the defaults, while loading a saved state
    // from the window's menu still works.
    if (wrapperType == wrapperType_Standalone && !editorCreated)
        return;
    if (const auto refusal = restoreState(data, sizeInBytes))
        setStatus(state::notRestoredText(*refusal));
}

std::optional<state::Refusal> LumveyProcessor::restoreState(const void* data, int sizeInBytes)
{
    auto block = state::readBlock(data, sizeInBytes);
    if (const auto* refusal = std::get_if<state::Refusal>(&block))
        return *refusal;
    auto xml = std::move(std::get<std::unique_ptr<juce::XmlElement>>(block));
    auto restored = juce::ValueTree::fromXml(*xml);
    // The tree holds everything from here on; the document goes before more is built.
    xml.reset();
    if (!restored.isValid())
        return state::Refusal::Damaged;
    // Another plug-in's state would otherwise reset every parameter.
    if (restored.getType() != parameters.state.getType())
        return state::Refusal::AnotherPlugIns;
    readParameterValues(restored, parameters);

    // The saved progression becomes the current one and every save writes that afresh, so the
    // parameter tree does not keep the subtree it is read from: for a long progression that is
    // many times the size of the state, and every save would copy it once more.
    auto own = restored.getChildWithName(lumveyStateId);
    const auto savedSequence = own.getChildWithName(state::ids::LumveySequence);
    own.removeChild(savedSequence, nullptr);
    // Read before anything changes: a progression beyond the bounds of a saved one refuses the
    // whole state, as a damaged block does.
    auto read = state::readSequence(savedSequence);
    if (const auto* refusal = std::get_if<state::Refusal>(&read))
        return *refusal;
    auto& sequence = std::get<Sequence>(read);

    // The settings as the restore leaves them.
    auto saved = savedSettings();
    const auto model = own[modelProperty].toString();
    if (own.isValid())
    {
        saved.scaleLocked = state::readBool(own, scaleLockedProperty, false);
        saved.rhythmPattern = std::clamp(state::readInt(own, rhythmPatternProperty, 1), 0, 6);
        saved.rhythmAmount =
            std::clamp(state::readDouble(own, rhythmAmountProperty, 0.7), 0.0, 1.0);
        if (const auto id = own[providerIdProperty].toString(); ProviderRegistry::isKnown(id))
            saved.providerId = id;
        // A name that is no plausible model name is ignored, as an unknown provider id is.
        saved.model =
            LumveySettings::isAcceptableModelName(model) ? model : settings.model(saved.providerId);
    }

    // The progression held afterwards: the restored one, or the current one for a state
    // without steps.
    const bool replacesProgression = !sequence.steps.empty();
    if (replacesProgression)
    {
        sequence.source = static_cast<int>(SequenceSource::Restored);
        if (sequence.sourceLabel.empty())
            sequence.sourceLabel = restoredText;
    }
    auto held = replacesProgression ? std::move(sequence) : Sequence(*currentSequence());

    // The parameters are checked where they count, in the parameter tree, and put back when the
    // state that the restored tree and the progression would save is one a restore refuses.
    const auto treeBefore = parameters.copyState();
    const auto voicingBefore = cachedVoicing;
    restoringState = true;
    parameters.replaceState(restored);
    const auto refusal = admit(held, saved);
    if (refusal)
        parameters.replaceState(treeBefore);
    // The restored voicing is what the restored progression was voiced with: no re-voicing.
    cachedVoicing = refusal ? voicingBefore : currentVoicingOptions();
    restoringState = false;
    if (refusal)
        return refusal;

    if (!own.isValid())
        return std::nullopt;

    scaleLocked = saved.scaleLocked;
    rhythmPattern = saved.rhythmPattern;
    rhythmAmount = saved.rhythmAmount;
    // The state's provider and model become the settings, in one change, so that another
    // writer holding the settings file is waited for once; when the file cannot take them, the
    // status line says so after what the restore itself says.
    std::optional<juce::String> restoredModel;
    if (LumveySettings::isAcceptableModelName(model))
        restoredModel = model;
    const auto settingsSaved = settings.setProviderAndModel(saved.providerId, restoredModel);

    if (!replacesProgression)
    {
        if (settingsSaved.failed())
            setStatus(couldNotSaveText(settingsSaved));
        return std::nullopt;
    }
    install(std::move(held));
    setStatus(settingsSaved.failed() ? restoredText + (". " + couldNotSaveText(settingsSaved))
                                     : juce::String(restoredText));
    return std::nullopt;
}

} // namespace lumvey
