/*
 * Checks ZyPort::IsReadableText, which takes a pointer and a byte limit and answers whether text
 * can be read there. A table covers null and ordinary text on every platform; a test for Windows
 * alone sets up pages with known protection and probes them. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "ZyPort/Memory.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Readable {
    const void *text;
    size_t maxBytes;
    bool readable;
};

TEST(Memory, NullPassesOnlyWithoutBytesAndTextPasses)
{
    static const char text[] = "abc";
    const Readable cases[] = {
        {nullptr, 0, true}, {nullptr, 1, false}, {nullptr, 4096, false},
        {text, 0, true},    {text, 2, true},     {text, 100, true}, // ends at its NUL
    };
    for (const Readable &c : cases)
        EXPECT_EQ(ZyPort::IsReadableText(c.text, c.maxBytes), c.readable)
            << c.text << " " << c.maxBytes;
}

#ifdef _WIN32
// The system's check tells memory that cannot be read.
TEST(Memory, UnreadablePagesAreBadOnWindows)
{
    void *page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(page, nullptr);
    const auto *low = reinterpret_cast<const void *>(static_cast<uintptr_t>(0x10));
    EXPECT_FALSE(ZyPort::IsReadableText(page, 1));
    EXPECT_FALSE(ZyPort::IsReadableText(page, 2348));
    EXPECT_FALSE(ZyPort::IsReadableText(low, 4));
    // Text that ends in front of an unreadable page is readable.
    void *pair = VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(VirtualAlloc(pair, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Two bytes before the end of the committed page, 4096 - 2 = 4094, so the byte after last[1]
    // already lies in the page that is only reserved.
    char *last = static_cast<char *>(pair) + 4094;
    last[0] = 'x';
    last[1] = '\0';
    EXPECT_TRUE(ZyPort::IsReadableText(last, 100));
    last[1] = 'y'; // runs into the reserved page
    EXPECT_FALSE(ZyPort::IsReadableText(last, 100));
    // A limit of 2 ends the check at last[1], so the missing NUL does not matter.
    EXPECT_TRUE(ZyPort::IsReadableText(last, 2));
    VirtualFree(pair, 0, MEM_RELEASE);
    VirtualFree(page, 0, MEM_RELEASE);
}
#endif

} // namespace
