// Named mappings: one side creates, the other opens and maps.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/SharedMemory.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace {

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

    auto *writer = static_cast<char *>(ZyPort::MapMappingView(opened, false, &error));
    ASSERT_NE(writer, nullptr) << error;
    std::strcpy(writer, "http://example.com/");
    writer[4095] = 'Z'; // the whole section is mapped

    const auto *reader = static_cast<const char *>(ZyPort::MapMappingView(created, true, &error));
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_STREQ(reader, "http://example.com/");
    EXPECT_EQ(reader[4095], 'Z');

    EXPECT_TRUE(ZyPort::UnmapMappingView(opened, writer, &error));
    EXPECT_TRUE(ZyPort::UnmapMappingView(created, const_cast<char *>(reader), &error));
    EXPECT_TRUE(ZyPort::CloseMapping(opened, &error));
    EXPECT_TRUE(ZyPort::CloseMapping(created, &error));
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
    EXPECT_EQ(ZyPort::MapMappingView(nullptr, true, &error), nullptr);
    EXPECT_FALSE(ZyPort::CloseMapping(nullptr, &error));
}

} // namespace
