/*
 * Offers a single model and answers each fetch by generating a progression locally from the
 * request's spec and the voicing options derived from it. The progression is then serialised to
 * the model-answer JSON. testConnection reports success with a fixed JSON body.
 */
#include "ai/LocalProvider.h"

#include "ai/ProviderText.h"
#include "core/LocalGenerator.h"
#include "core/ModelAnswerFormat.h"

namespace lumvey
{
namespace
{

// This one name is the only available model, the default, and the model reported in every
// response.
const char* const rulesEngine = "rules-engine";

} // namespace

LocalProvider::LocalProvider() : CataloguedProvider("local") {}

juce::StringArray LocalProvider::availableModels() const
{
    return {rulesEngine};
}

juce::String LocalProvider::defaultModel() const
{
    return rulesEngine;
}

ProviderResponse LocalProvider::fetch(const ProviderRequest& request, std::atomic<bool>&)
{
    ProviderResponse response;
    response.model = rulesEngine;
    const auto voicing = voicingOptionsForSpec(request.spec);
    const auto sequence = generateLocalProgression(request.spec, voicing);
    response.text = fromUtf8(sequenceToModelJson(sequence));
    response.ok = true;
    return response;
}

ProviderResponse LocalProvider::testConnection(const juce::String&, const juce::String&, int,
                                               std::atomic<bool>&)
{
    ProviderResponse response;
    response.ok = true;
    response.model = rulesEngine;
    response.text = "{\"ok\":true}";
    return response;
}

} // namespace lumvey
