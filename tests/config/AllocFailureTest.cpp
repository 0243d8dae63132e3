// Load under memory exhaustion: the n-th allocation made by Load fails once,
// for every n until Load gets through. This program replaces the global
// operator new, and it leaves the debug log uninitialised, so that every
// allocation made during Load is one of the configuration's own.
#include <gtest/gtest.h>

#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

#include "EmbeddedHost.h"
#include "config/UrlFilterConfig.h"

namespace {

TEST(ConfigAllocFailureTest, EveryFailedAllocationGivesNoMemory)
{
    CEmbeddedHost host;
    std::string error;
    ASSERT_TRUE(host.LoadDescription(R"(
[main]
szBlockCategoryGroups = 01
szBlockPhishCategoryGrps = 02
szExclusionExtensions = jpg,gif,png
[categories]
4A = Gambling
4B = Games
5C = Phishing
[groups]
01 = Leisure | 4A,4B
02 = Fraud | 5C
03 = Levels | L1
04 = Rest | 6D
[groupvalues]
3 = 01,02
[contentscan]
threshold = 40
)",
                                     &error))
        << error;

    long failures = 0;
    for (long n = 0; n < 10000; ++n) {
        CUrlFilterConfig config;
        config.m_pFunc = host.Param();
        host.ClearRecords(); // keeps the record's capacity: the host allocates nothing
        FailingAllocator::FailAfter(n);
        const int32_t result = config.Load();
        FailingAllocator::Never();
        if (!FailingAllocator::Failed()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(config.GetBlockCategories(), "4A,4B,L1");
            break;
        }
        ++failures;
        EXPECT_EQ(result, ZYPE_E_NO_MEMORY) << "allocation " << n;
    }
    // Every step after the main block allocates: buffers, texts, table entries.
    EXPECT_GT(failures, 10);
}

} // namespace
