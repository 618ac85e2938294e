#include "ai/AddressHost.h"

#include "ai/HttpDebugLog.h"

namespace lumvey
{

juce::String hostOfAddress(const juce::String& address)
{
    const juce::URL url(withoutUserInformation(address));
    const auto domain = url.getDomain();
    if (!domain.startsWithChar('['))
        return domain;

    // The framework ends a host at its first colon, which in an IPv6 literal lies inside the
    // brackets: the host runs to the closing bracket, when that comes before the path.
    const auto text = url.toString(false);
    const int open = text.indexOfChar('[');
    const int close = text.indexOfChar(open, ']');
    const int path = text.indexOfChar(open, '/');
    if (close < 0 || (path >= 0 && path < close))
        return domain;
    return text.substring(open, close + 1);
}

} // namespace lumvey
