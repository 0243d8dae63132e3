// Host names in their ASCII form, through the system's IDNA conversion.
#include <gtest/gtest.h>

#include <string>

#include "ZyPort/Idna.h"

namespace {

TEST(Idna, WritesHostsInTheirAsciiForm)
{
    const struct {
        const char *host;
        const char *ascii; // nullptr when refused
    } cases[] = {
        {"B\xC3\xBC"
         "cher.example",
         "xn--bcher-kva.example"},
        {"\xE4\xBE\x8B\xE3\x81\x88.example", "xn--r8jz45g.example"},
        {"ok.example", "ok.example"},
        {"a\xFF"
         "b.example",
         nullptr}, // not UTF-8
        {"a\xE2\x80\xAE"
         "b.example",
         nullptr}, // a bidirectional control
    };
    // A system that converts the transitional way (Wine's, older Windows)
    // must refuse sharp s rather than name "strasse.example".
    {
        std::string ascii;
        std::string error;
        if (ZyPort::HostToAscii("stra\xC3\x9F"
                                "e.example",
                                ascii, error))
            EXPECT_EQ(ascii, "xn--strae-oqa.example");
        else
            EXPECT_NE(error.find("transitional"), std::string::npos) << error;
    }
    for (const auto &c : cases) {
        std::string ascii;
        std::string error;
        const bool ok = ZyPort::HostToAscii(c.host, ascii, error);
        ASSERT_EQ(ok, c.ascii != nullptr) << c.host << ": " << ascii << error;
        if (ok)
            EXPECT_EQ(ascii, c.ascii) << c.host;
        else
            EXPECT_FALSE(error.empty()) << c.host;
    }
}

} // namespace
