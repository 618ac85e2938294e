#include "plugin/PluginProcessor.h"

#include "ai/ProviderRegistry.h"
#include "plugin/SequenceState.h"
#include "plugin/StateBlock.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <cmath>
#include <variant>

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

} // namespace

void LumveyProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    // Every parameter writes its value into its PARAM child, then the tree is copied under the
    // parameter tree's lock.
    auto tree = parameters.copyState();

    auto saved = tree.getChildWithName(lumveyStateId);
    if (!saved.isValid())
    {
        saved = juce::ValueTree(lumveyStateId);
        tree.appendChild(saved, nullptr);
    }

    juce::String providerId;
    {
        const juce::ScopedLock scoped(settings.lock);
        providerId = settings.providerId;
    }
    saved.setProperty(providerIdProperty, providerId, nullptr);
    saved.setProperty(modelProperty, settings.model(providerId), nullptr);
    saved.setProperty(scaleLockedProperty, scaleLocked.load(), nullptr);
    saved.setProperty(rhythmPatternProperty, rhythmPattern.load(), nullptr);
    saved.setProperty(rhythmAmountProperty, rhythmAmount.load(), nullptr);

    if (const auto sequence = currentSequence())
    {
        saved.removeAllChildren(nullptr);
        saved.appendChild(state::toValueTree(*sequence), nullptr);
    }

    const auto xml = tree.createXml();
    // Only the document is written from here on: the copied tree, which for a long progression
    // is several times the size of the text, goes first.
    saved = {};
    tree = {};
    if (xml != nullptr)
        copyXmlToBinary(*xml, destination);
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
    auto saved = restored.getChildWithName(lumveyStateId);
    const auto savedSequence = saved.getChildWithName(state::ids::LumveySequence);
    saved.removeChild(savedSequence, nullptr);
    // Read before anything changes: a progression beyond the bounds of a saved one refuses the
    // whole state, as a damaged block does.
    auto read = state::readSequence(savedSequence);
    if (const auto* refusal = std::get_if<state::Refusal>(&read))
        return *refusal;
    auto& sequence = std::get<Sequence>(read);

    restoringState = true;
    parameters.replaceState(restored);
    // The restored voicing is what the restored progression was voiced with: no re-voicing.
    cachedVoicing = currentVoicingOptions();
    restoringState = false;

    if (!saved.isValid())
        return std::nullopt;

    scaleLocked = state::readBool(saved, scaleLockedProperty, false);
    rhythmPattern = std::clamp(state::readInt(saved, rhythmPatternProperty, 1), 0, 6);
    rhythmAmount = std::clamp(state::readDouble(saved, rhythmAmountProperty, 0.7), 0.0, 1.0);

    // The state's provider and model become the settings; when the settings file cannot take
    // them, the status line says so after what the restore itself says.
    SettingsSaveResult settingsSaved;
    if (const auto id = saved[providerIdProperty].toString(); ProviderRegistry::isKnown(id))
        settingsSaved = settings.setProviderId(id);
    // A name that is no plausible model name is ignored, as an unknown provider id is.
    if (const auto model = saved[modelProperty].toString();
        LumveySettings::isAcceptableModelName(model))
    {
        juce::String selected;
        {
            const juce::ScopedLock scoped(settings.lock);
            selected = settings.providerId;
        }
        if (const auto result = settings.setModel(selected, model); result.failed())
            settingsSaved = result;
    }

    if (sequence.steps.empty())
    {
        if (settingsSaved.failed())
            setStatus(couldNotSaveText(settingsSaved));
        return std::nullopt;
    }
    sequence.source = static_cast<int>(SequenceSource::Restored);
    if (sequence.sourceLabel.empty())
        sequence.sourceLabel = restoredText;
    setSequence(std::move(sequence), false);
    setStatus(settingsSaved.failed() ? restoredText + (". " + couldNotSaveText(settingsSaved))
                                     : juce::String(restoredText));
    return std::nullopt;
}

} // namespace lumvey
