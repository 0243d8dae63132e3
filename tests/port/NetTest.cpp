#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ZyPort/Net.h"

namespace {

struct Literal {
    const char *text;
    bool parsed;
};

class Ipv6LiteralTable : public testing::TestWithParam<Literal> {};

// Only a literal is an address: names, also those that the hosts file or the
// system itself knows as loopback, never reach a name lookup.
TEST_P(Ipv6LiteralTable, ParsesLiteralsOnly)
{
    uint8_t bytes[16] = {};
    EXPECT_EQ(ZyPort::ParseIPv6Literal(GetParam().text, bytes), GetParam().parsed);
}

INSTANTIATE_TEST_SUITE_P(Table, Ipv6LiteralTable,
                         testing::Values(Literal{"::1", true}, Literal{"fe80::1%1", true},
                                         Literal{"localhost", false},
                                         Literal{"ip6-localhost", false},
                                         Literal{"localhost.", false}, Literal{"a::b.test", false},
                                         Literal{"[::1]", false}, Literal{"1.2.3.4", false}));

TEST(Net, LoopbackLiteralGivesItsBytes)
{
    uint8_t bytes[16] = {};
    ASSERT_TRUE(ZyPort::ParseIPv6Literal("::1", bytes));
    const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, loopback, 16), 0);
}

} // namespace
