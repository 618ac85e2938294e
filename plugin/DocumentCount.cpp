#include "plugin/DocumentCount.h"

#include "plugin/SequenceState.h"
#include "plugin/StateBlock.h"

#include <utility>

namespace lumvey::state
{

CountedDocument countedDocument(const juce::MemoryBlock& withoutSteps,
                                const std::vector<Step>& steps, const XmlShapeLimits& limits)
{
    XmlShapeCounts without;
    if (blockRefusal(withoutSteps.getData(), withoutSteps.getSize(), limits, without))
        return {};

    const auto added = stepsShapeOf(steps);
    // The block frames its document with the magic and the length before it and a zero byte
    // after it. The progression's element, once it holds steps, ends with its end tag in place of
    // the "/" of "/>".
    constexpr std::size_t framing = 9;
    const auto endTag = steps.empty() ? 0 : ids::LumveySequence.toString().getNumBytesAsUTF8() + 2;
    // The text is checked before anything else.
    if (withoutSteps.getSize() - framing + endTag + added.textBytes > limits.textBytes)
        return {true, Refusal::Text};

    auto names = static_cast<int>(without.names.size());
    bool longName = false;
    for (const auto name : added.names)
    {
        names += without.names.contains(name) ? 0 : 1;
        longName = longName || name.size() > limits.nameBytes;
    }
    // A step is one level below the progression's element, four below the root.
    constexpr int stepDepth = 4;
    const std::pair<bool, Refusal> passed[] = {
        {without.elements + added.elements > limits.elements, Refusal::Elements},
        {!steps.empty() && stepDepth > limits.depth, Refusal::Depth},
        {added.mostAttributes > limits.attributesPerElement, Refusal::AttributesPerElement},
        {without.attributes + added.attributes > limits.attributes, Refusal::Attributes},
        {names > limits.distinctNames, Refusal::DistinctNames},
        {longName, Refusal::NameLength},
        {added.longestValue > limits.valueBytes, Refusal::ValueLength},
    };
    CountedDocument counted{true, std::nullopt};
    for (const auto& [isPassed, refusal] : passed)
    {
        if (!isPassed)
            continue;
        if (counted.refusal)
            return {};
        counted.refusal = refusal;
    }
    return counted;
}

} // namespace lumvey::state
