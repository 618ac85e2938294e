#include "ai/ProviderText.h"

#include "core/JsonValue.h"

namespace lumvey
{

std::string jsonEscaped(const juce::String& text)
{
    return JsonValue::escape(text.toStdString());
}

juce::String fromUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

bool startsWithBrace(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    return first != std::string_view::npos && text[first] == '{';
}

} // namespace lumvey
