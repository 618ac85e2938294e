#include "ai/ProviderRegistry.h"

#include "ai/AnthropicProvider.h"
#include "ai/GeminiProvider.h"
#include "ai/LocalProvider.h"
#include "ai/OpenAiCompatibleProvider.h"

namespace lumvey
{

namespace
{

const std::vector<ProviderRegistry::Entry>& catalogue()
{
    static const std::vector<ProviderRegistry::Entry> rows = {
        {"gemini", "Google Gemini", true, true, "https://aistudio.google.com/app/apikey",
         juce::StringArray{"AIza", "AQ."},
         "Free tier available, no card needed. Outside the EU, UK and Switzerland, Google may use "
         "free-tier prompts to improve its models."},
        {"ollama_cloud",
         "Ollama Cloud",
         true,
         true,
         "https://ollama.com/settings/keys",
         {},
         "Free plan available, no card needed: a monthly allowance, one request at a time. Ollama "
         "does not train on your prompts."},
        {"openrouter", "OpenRouter", true, true, "https://openrouter.ai/settings/keys",
         juce::StringArray{"sk-or-"},
         "Free models available, no card needed (50 requests a day). In OpenRouter's privacy "
         "settings, allow free endpoints, or free models will not answer."},
        {"anthropic", "Anthropic Claude", true, true, "https://console.anthropic.com/settings/keys",
         juce::StringArray{"sk-ant-"},
         "Pay as you go: add credit in the Anthropic Console before testing."},
        {"openai", "OpenAI", true, true, "https://platform.openai.com/api-keys",
         juce::StringArray{"sk-"},
         "Pay as you go: add credit on the OpenAI platform before testing."},
        {"ollama",
         "Ollama (local)",
         true,
         false,
         "https://ollama.com/download",
         {},
         "Runs on this machine, no key and nothing leaves it. Install Ollama and pull a model, "
         "e.g. "
         "\"ollama pull llama3.2\"."},
        {"local", "Built-in (offline)", false, false, {}, {}, {}},
    };
    return rows;
}

const ProviderRegistry::Entry* findRow(const juce::String& id)
{
    for (const auto& row : catalogue())
        if (row.id == id) // juce::String equality is exact and case-sensitive
            return &row;
    return nullptr;
}

} // namespace

std::vector<ProviderRegistry::Entry> ProviderRegistry::entries()
{
    return catalogue();
}

ProviderRegistry::Entry ProviderRegistry::entryFor(const juce::String& id)
{
    if (const auto* row = findRow(id))
        return *row;
    Entry unknown;
    unknown.id = id;
    unknown.displayName = id;
    return unknown;
}

juce::String ProviderRegistry::displayNameFor(const juce::String& id)
{
    const auto* row = findRow(id);
    return row != nullptr ? row->displayName : id;
}

bool ProviderRegistry::requiresNetwork(const juce::String& id)
{
    const auto* row = findRow(id);
    return row != nullptr && row->requiresNetwork;
}

bool ProviderRegistry::requiresKey(const juce::String& id)
{
    const auto* row = findRow(id);
    return row != nullptr && row->requiresKey;
}

bool ProviderRegistry::isKnown(const juce::String& id)
{
    return findRow(id) != nullptr;
}

std::unique_ptr<ProgressionProvider> ProviderRegistry::create(const juce::String& id)
{
    if (id == "gemini")
        return std::make_unique<GeminiProvider>();
    if (id == "anthropic")
        return std::make_unique<AnthropicProvider>();
    if (id == "openai")
        return std::make_unique<OpenAiProvider>();
    if (id == "ollama")
        return std::make_unique<OllamaProvider>();
    if (id == "ollama_cloud")
        return std::make_unique<OllamaCloudProvider>();
    if (id == "openrouter")
        return std::make_unique<OpenRouterProvider>();
    return std::make_unique<LocalProvider>();
}

} // namespace lumvey
