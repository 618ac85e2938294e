#include "core/AsciiText.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

TEST(AsciiText, LowersOnlyTheLettersAToZ)
{
    EXPECT_EQ(lowerAscii("Eb MAJOR, Lo-Fi @ 90 [x]"), "eb major, lo-fi @ 90 [x]");
    // UTF-8 bytes pass through untouched: "É" and the flat sign stay as they were.
    EXPECT_EQ(lowerAscii("\xC3\x89T\xE2\x99\xAD"), "\xC3\x89t\xE2\x99\xAD");
    EXPECT_EQ(lowerAscii(std::string_view("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(lowerAscii('@'), '@');
    EXPECT_EQ(lowerAscii('['), '[');
    EXPECT_EQ(lowerAscii('Z'), 'z');
}

} // namespace
} // namespace lumvey
