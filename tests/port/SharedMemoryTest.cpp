// Named mappings: one side creates, the other opens and maps.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/SharedMemory.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace {

// The process id keeps test programs that run at the same time from meeting under one name, and
// the stem keeps the tests of one program apart.
std::string UniqueName(const char *stem)
{
    return std::string("Global\\") + stem + std::to_string(ZyPort::GetProcessId());
}

TEST(SharedMemory, OpenedMappingSharesTheCreatorsBytes)
{
    const std::string name = UniqueName("zyport_test_map_");
    uint32_t error = 1;
    ZyPort::MappingHandle created = ZyPort::CreateMapping(name.c_str(), 4096, &error);
    ASSERT_NE(created, nullptr) << error;

    ZyPort::MappingHandle opened = ZyPort::OpenMapping(name.c_str(), &error);
    ASSERT_NE(opened, nullptr) << error;

    // The side that opened the section writes and the side that created it reads, which shows that
    // both handles lead to the same bytes. Passing false asks for a view that can be written, true
    // for one that is only read.
    auto *writer = static_cast<char *>(ZyPort::MapMappingView(opened, false, &error));
    ASSERT_NE(writer, nullptr) << error;
    std::strcpy(writer, "http://example.com/");
    writer[4095] = 'Z'; // the whole section is mapped

    const auto *reader = static_cast<const char *>(ZyPort::MapMappingView(created, true, &error));
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_STREQ(reader, "http://example.com/");
    EXPECT_EQ(reader[4095], 'Z');

    // Each view is unmapped through the handle it was mapped from, and before that handle is
    // closed.
    EXPECT_TRUE(ZyPort::UnmapMappingView(opened, writer, &error));
    EXPECT_TRUE(ZyPort::UnmapMappingView(created, const_cast<char *>(reader), &error));
    EXPECT_TRUE(ZyPort::CloseMapping(opened, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(created, &error));
    // On POSIX systems a shared-memory name outlives its handles until it is unlinked, so the name
    // is removed as a step of its own after closing.
    ZyPort::RemoveMappingName(name.c_str());
}

TEST(SharedMemory, OpeningAMissingNameFails)
{
    const std::string name = UniqueName("zyport_test_missing_");
    uint32_t error = 0;
    EXPECT_EQ(ZyPort::OpenMapping(name.c_str(), &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrFileNotFound);

    EXPECT_EQ(ZyPort::OpenMapping(nullptr, &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrBadArguments);
    // For a null handle these two calls are only required to fail; the code they store is not
    // checked.
    EXPECT_EQ(ZyPort::MapMappingView(nullptr, true, &error), nullptr);
    EXPECT_FALSE(ZyPort::CloseMapping(nullptr, &error));
}

// Copies in and out of a section: exactly the bytes inside it, never past it.
TEST(SharedMemory, ReadAndWriteCopyOnlyInsideTheSection)
{
    const std::string name = UniqueName("zyport_test_copy_");
    uint32_t error = 0;
    bool created = false;
    ZyPort::MappingHandle section = ZyPort::CreateMapping(name.c_str(), 4096, &error, &created);
    ASSERT_NE(section, nullptr) << error;
    ASSERT_TRUE(created);
    ZyPort::MappingHandle opened = ZyPort::OpenMapping(name.c_str(), &error);
    ASSERT_NE(opened, nullptr) << error;

    // A copy is accepted when offset + size is at most 4096: 4080 + 16 ends exactly there, 4081 +
    // 16 = 4097 is one byte too far. An empty copy is allowed at offset 4096 but not at 4097. In
    // the last two rows the 64-bit sum wraps, ~0 + 2 to 1 and ~0 - 1 + 4 to 2, so comparing the
    // plain sum with the section size would wrongly accept them.
    struct Case {
        uint64_t offset;
        size_t size;
        bool ok;
    } cases[] = {{0, 16, true},    {4080, 16, true}, {4081, 16, false}, {4096, 0, true},
                 {4097, 0, false}, {0, 4097, false}, {~0ull, 2, false}, {~0ull - 1, 4, false}};
    // One byte larger than the section, so that the 4097-byte case has a real buffer behind it.
    char bytes[4097] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        std::memset(bytes, 'w', sizeof bytes);
        EXPECT_EQ(ZyPort::WriteMapping(opened, c.offset, bytes, c.size, &error), c.ok);
        EXPECT_EQ(error, c.ok ? ZyPort::kErrSuccess : ZyPort::kErrHandleEof);
        // Cleared between the write through one handle and the read through the other, so that a
        // 'w' found afterwards came out of the section and is not left over in the buffer.
        std::memset(bytes, 0, sizeof bytes);
        EXPECT_EQ(ZyPort::ReadMapping(section, c.offset, bytes, c.size, &error), c.ok);
        EXPECT_EQ(error, c.ok ? ZyPort::kErrSuccess : ZyPort::kErrHandleEof);
        // An empty copy has no first or last byte to look at, and c.size - 1 would wrap.
        if (c.ok && c.size != 0) {
            EXPECT_EQ(bytes[0], 'w');
            EXPECT_EQ(bytes[c.size - 1], 'w');
        }
    }
    // The section kept its size: a failed write grew nothing.
    EXPECT_FALSE(ZyPort::ReadMapping(section, 4096, bytes, 1, &error));
    EXPECT_FALSE(ZyPort::ReadMapping(nullptr, 0, bytes, 1, &error));
    EXPECT_EQ(error, ZyPort::kErrInvalidHandle);

    // A second creation finds the section and says so.
    ZyPort::MappingHandle again = ZyPort::CreateMapping(name.c_str(), 4096, &error, &created);
    ASSERT_NE(again, nullptr);
    // created was true after the first creation, so false here shows that the second call wrote
    // it.
    EXPECT_FALSE(created);
    EXPECT_TRUE(ZyPort::CloseMapping(again, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(opened, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(section, &error));
    ZyPort::RemoveMappingName(name.c_str());
}

// A section that its creator shrinks after the reader opened it: reading or
// writing past the new end fails (a mapped view would fault there), and a
// write does not grow it back. Windows sections keep their size.
TEST(SharedMemory, ShrunkSectionIsAShortReadAndNoFault)
{
    const std::string name = UniqueName("zyport_test_shrink_");
    uint32_t error = 0;
    ZyPort::MappingHandle section = ZyPort::CreateMapping(name.c_str(), 8192, &error);
    ASSERT_NE(section, nullptr) << error;
    ZyPort::MappingHandle opened = ZyPort::OpenMapping(name.c_str(), &error);
    ASSERT_NE(opened, nullptr) << error;
    // This view stays mapped while the section shrinks, but its bytes are never touched; it is
    // only unmapped at the end.
    void *view = ZyPort::MapMappingView(opened, false, &error);
    ASSERT_NE(view, nullptr);
    // A system that cannot resize a section may refuse, but only with kErrNotSupported; the rest
    // of the test is then skipped.
    if (!ZyPort::ResizeMapping(section, 100, &error)) {
        EXPECT_EQ(error, ZyPort::kErrNotSupported);
    } else {
        // Twice as long as the 100 bytes that remain, so the first read asks for too much and has
        // to fail as a whole instead of returning a part.
        char bytes[200] = {};
        EXPECT_FALSE(ZyPort::ReadMapping(opened, 0, bytes, sizeof bytes, &error));
        EXPECT_EQ(error, ZyPort::kErrHandleEof);
        EXPECT_TRUE(ZyPort::ReadMapping(opened, 0, bytes, 100, &error));
        // 96 + 8 = 104 passes the new end at 100, while 92 + 8 = 100 just fits. The read at offset
        // 100 that follows shows that neither write made the section longer.
        EXPECT_FALSE(ZyPort::WriteMapping(opened, 96, bytes, 8, &error));
        EXPECT_TRUE(ZyPort::WriteMapping(opened, 92, bytes, 8, &error));
        EXPECT_FALSE(ZyPort::ReadMapping(section, 100, bytes, 1, &error));
    }
    EXPECT_TRUE(ZyPort::UnmapMappingView(opened, view, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(opened, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(section, &error));
    ZyPort::RemoveMappingName(name.c_str());
}

} // namespace
