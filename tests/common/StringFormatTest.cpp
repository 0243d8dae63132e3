// printf-style formatting into std::string.
#include <string>

#include <gtest/gtest.h>

#include "ZyCommon/ZyComn_String.h"

namespace {

using ZyCommon::String::Format;

TEST(StringFormat, TextsOfEveryLengthComeOutWhole)
{
    // Around the first buffer (256) and its growth steps.
    for (const size_t length : {0u, 1u, 255u, 256u, 257u, 511u, 512u, 5000u}) {
        const std::string text(length, 'q');
        // The old content must be gone even at length 0, where the result is an empty text and
        // still a success.
        std::string out = "old";
        EXPECT_TRUE(Format(out, "%s", text.c_str()));
        EXPECT_EQ(out, text) << length;
    }
}

TEST(StringFormat, FormatsArguments)
{
    std::string out;
    // %04x pads 1a4 to 01a4. The cast makes the argument as wide as %lu reads it.
    EXPECT_TRUE(Format(out, "%u-%04x-%s-%lu", 7u, 0x1a4u, "x", static_cast<unsigned long>(42)));
    EXPECT_EQ(out, "7-01a4-x-42");
}

TEST(StringFormat, NullFormatLeavesOutAlone)
{
    std::string out = "old";
    const char *format = nullptr;
    // A null format is refused before the output is touched, so the caller keeps its text.
    EXPECT_FALSE(ZyCommon::String::Format(out, format, 1));
    EXPECT_EQ(out, "old");
}

} // namespace
