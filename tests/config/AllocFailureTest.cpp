// Load under memory exhaustion: the n-th allocation made by Load fails once,
// for every n until Load gets through. This program replaces the global
// operator new, and it leaves the debug log uninitialised, so that every
// allocation made during Load is one of the configuration's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "TestHost.h"
#include "UrlFilterConfig.h"

namespace {

thread_local long t_allocationsUntilFailure = -1;   // -1: never fail
thread_local bool t_failed = false;

void *Allocate(std::size_t size)
{
    if (t_allocationsUntilFailure >= 0 && t_allocationsUntilFailure-- == 0) {
        t_failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void *operator new(std::size_t size)
{
    if (void *block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete[](void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}

void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}

namespace {

TEST(ConfigAllocFailureTest, EveryFailedAllocationGivesNoMemory)
{
    CTestHost host;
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
)", &error)) << error;

    long failures = 0;
    for (long n = 0; n < 10000; ++n) {
        CUrlFilterConfig config;
        config.m_pFunc = host.Param();
        host.ClearRecords();   // keeps the record's capacity: the host allocates nothing
        t_failed = false;
        t_allocationsUntilFailure = n;
        const int32_t result = config.Load();
        t_allocationsUntilFailure = -1;
        if (!t_failed) {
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
