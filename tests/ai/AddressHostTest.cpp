#include "ai/AddressHost.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(AddressHost, MessagesNameTheBareHostAndAnIPv6LiteralInBrackets)
{
    struct Case
    {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1/chat/completions", "127.0.0.1"},
        {"http://127.0.0.1", "127.0.0.1"},
        {"https://generativelanguage.googleapis.com/v1beta/models",
         "generativelanguage.googleapis.com"},
        {"http://gpu-box:8080", "gpu-box"},
        {"http://localhost:11434/v1?x=1#top", "localhost"},
        {"http://[::1]:11434/v1/chat/completions", "[::1]"},
        {"http://[::1]:11434", "[::1]"},
        {"http://[::1]", "[::1]"},
        {"http://[::1]/v1/models", "[::1]"},
        {"http://[fe80::1%25eth0]:11434/v1", "[fe80::1%25eth0]"},
        {"http://[2001:db8::42]/", "[2001:db8::42]"},
        // No user name or password ever shows, with either kind of host.
        {"http://user:secret@[::1]:11434/v1", "[::1]"},
        {"http://user:secret@127.0.0.1:11434/v1", "127.0.0.1"},
        // A bracket that never closes before the path is left as the framework reads it.
        {"http://[::1/v1]", "["},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostOfAddress(c.address), juce::String(c.host)) << c.address;
}

} // namespace
} // namespace lumvey
