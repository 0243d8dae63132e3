// The helpers both rating paths share: the port number of a URL and the texts
// of the rating sources, against the loops each path had of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "verdict/RatingRequest.h"

namespace {

// The direct rating's port: decimal digits in 64 bits, capped at UINT32_MAX.
uint32_t ReferenceDirectPort(const std::string &text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// The platform's port: decimal digits wrapping in 32 bits, the low 16 bits kept.
uint16_t ReferencePlatformPort(const std::string &text)
{
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return static_cast<uint16_t>(value);
}

TEST(RatingRequestPort, MatchesBothPathsOwnConversion)
{
    const std::vector<std::string> texts = {"",
                                            "80",
                                            "443",
                                            "8080x9",
                                            "x80",
                                            "65535",
                                            "65536",
                                            "65616",
                                            "0000080",
                                            "4294967295",
                                            "4294967296",
                                            "4294967376",
                                            "42949672950",
                                            "99999999999999999999999999",
                                            "123456789012345678901234567890:80",
                                            "18446744073709551696"};
    for (const std::string &text : texts) {
        EXPECT_EQ(PortNumber(text), ReferenceDirectPort(text)) << text;
        EXPECT_EQ(PortNumber16(text), ReferencePlatformPort(text)) << text;
    }
    // Beyond 32 bits the two paths differ: the library sees the cap, the
    // platform the low bits of the whole value.
    EXPECT_EQ(PortNumber("4294967376"), UINT32_MAX);
    EXPECT_EQ(PortNumber16("4294967376"), 80);
}

TEST(RatingRequestSource, NumbersAndBitsNameTheSameSixSources)
{
    const std::vector<std::string> known = {
        "Rating Succeed, Rated in Local DB",
        "Rating Succeed, Rated in the cache of Server",
        "Rating Succeed, Rated in Remote Server's DB",
        "Rating Succeed, Rated by Remote Server's dynamic rating",
        "Rating Succeed, Rated in GIX DNS Server",
        "Rating Succeed, Indicate from local DNS cache"};
    const std::string unknown = "Rating Succeed, Rated by Unknown src";
    for (uint32_t i = 0; i < known.size(); ++i) {
        EXPECT_EQ(RatingSourceText(i), known[i]) << i;
        EXPECT_EQ(RatingSourceBitText(1u << i), known[i]) << i;
    }
    for (uint32_t number : {6u, 7u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(RatingSourceText(number), unknown) << number;
    for (uint32_t bits : {0u, 3u, 6u, 64u, 128u, 255u})
        EXPECT_EQ(RatingSourceBitText(bits), unknown) << bits;
}

} // namespace
