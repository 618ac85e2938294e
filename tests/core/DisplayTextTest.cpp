#include "core/DisplayText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvey
{
namespace
{

TEST(ShortenForDisplay, CutsLongTextsAtACharacterAndAddsAnEllipsis)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case
    {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", 5, ""},
        {"short", 5, "short"},
        {"longer", 5, "long" + ellipsis},
        {"caf\xC3\xA9!", 5, "caf\xC3\xA9!"},                    // five characters, six bytes
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9" + ellipsis}, // never split a character
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5", 2, "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"},
        {"abc", 1, ellipsis},
        {"abc", 0, ellipsis},
        {std::string(1 << 20, 'x'), 160, std::string(159, 'x') + ellipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortenForDisplay(c.text, c.limit), c.expected) << c.text.substr(0, 20);
}

} // namespace
} // namespace lumvey
