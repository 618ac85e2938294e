#include "ai/HttpDebugLog.h"

#include "ai/ProviderText.h"
#include "core/DisplayText.h"

#include <cstdlib>
#include <string_view>

namespace lumvey
{
namespace
{

// Lines hold addresses and figures only; anything longer than this is cut, so that no text from
// outside can swell the file.
constexpr std::size_t longestLine = 2000;

// Read once per process, so switching the variable on later has no effect until a restart.
bool loggingEnabled()
{
    static const bool enabled = []
    {
        const char* value = std::getenv("LUMVEY_HTTP_DEBUG");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return enabled;
}

bool isSchemeCharacter(juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
}

// Where the authority starts: after "scheme://", after a leading "//", else at the beginning.
int startOfAuthority(const juce::String& address)
{
    const int schemeEnd = address.indexOf("://");
    if (schemeEnd > 0)
    {
        bool isScheme = true;
        for (int i = 0; i < schemeEnd && isScheme; ++i)
            isScheme = isSchemeCharacter(address[i]);
        if (isScheme)
            return schemeEnd + 3;
    }
    return address.startsWith("//") ? 2 : 0;
}

} // namespace

juce::String withoutUserInformation(const juce::String& address)
{
    const int start = startOfAuthority(address);
    int end = address.indexOfAnyOf("/?#", start);
    if (end < 0)
        end = address.length();
    const int at = address.substring(start, end).lastIndexOfChar('@');
    if (at < 0)
        return address;
    return address.substring(0, start) + address.substring(start + at + 1);
}

void debugLogRequest(const juce::File& folder, const juce::String& method,
                     const juce::String& address, const juce::String& outcome)
{
    debugLog(folder, method + " " + withoutUserInformation(address) + " " + outcome);
}

void debugLog(const juce::File& folder, const juce::String& line)
{
    if (!loggingEnabled() || !folder.isDirectory())
        return;

    const auto file = folder.getChildFile("http-debug.log");

    juce::FileOutputStream out(file); // positioned at the end of an existing file
    if (out.failedToOpen())
        return;

    const auto text = juce::Time::getCurrentTime().toString(true, true, true, true) + "  " +
                      fromUtf8(shortenForDisplay(line.toStdString(), longestLine)) + "\r\n";
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace lumvey
