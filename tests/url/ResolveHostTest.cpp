#include <gtest/gtest.h>

#include <string>

#include "ZyPort/Net.h"
#include "ZyPort/System.h"

namespace {

// Numeric texts only: no test may depend on DNS.
TEST(ResolveHostToNumeric, NumericHostsComeBackAsText)
{
    for (const char *host : {"127.0.0.1", "::1"}) {
        std::string out = "unchanged";
        ZyPort::SetLastSystemError(12345);
        EXPECT_EQ(ZyPort::ResolveHostToNumeric(host, 0, out), 0) << host;
        EXPECT_EQ(out, host);
        EXPECT_EQ(ZyPort::GetLastSystemError(), 0u);
    }
}

TEST(ResolveHostToNumeric, FailureKeepsOutAndSetsLastError)
{
    std::string out = "unchanged";
    const int rc = ZyPort::ResolveHostToNumeric(nullptr, 0, out);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(ZyPort::GetLastSystemError(), static_cast<uint32_t>(rc));
    EXPECT_EQ(out, "unchanged");
}

} // namespace
