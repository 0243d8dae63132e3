// The view of a named section that another process creates: the system-wide
// name, the refusals of Open and what the destructor makes up for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ZyCommon/ZyShareMemory.h"
#include "ZyPort/SharedMemory.h"
#include "ZyPort/System.h"

namespace {

using ZyCommon::CZyShareMemory;

// A name of this process's own, so that parallel runs do not meet.
std::string UniqueStem(const char *stem) { return stem + std::to_string(ZyPort::GetProcessId()); }

// The creator's side of a section.
class CreatedSection {
public:
    CreatedSection(const std::string &fullName, size_t size) : m_name(fullName)
    {
        uint32_t error = 0;
        m_mapping = ZyPort::CreateMapping(m_name.c_str(), size, &error);
    }
    ~CreatedSection()
    {
        uint32_t error = 0;
        if (m_mapping != nullptr)
            ZyPort::CloseMapping(m_mapping, &error);
        ZyPort::RemoveMappingName(m_name.c_str());
    }
    bool Ok() const { return m_mapping != nullptr; }

private:
    std::string m_name;
    ZyPort::MappingHandle m_mapping = nullptr;
};

// The tag and message of every line written by the shared-memory view.
std::vector<std::string> ShareMemoryLines(const CLogCapture &log)
{
    std::vector<std::string> lines;
    for (const auto &line : log.Lines())
        if (line.strSource == "ZyShareMemory")
            lines.push_back(line.strTag + " " + line.strMessage);
    return lines;
}

TEST(ZyShareMemory, MissingSectionIsLookedUpSystemWideAndLeavesTheObjectClosed)
{
    EXPECT_EQ(ZyCommon::MakeGlobalObjectName("abc"), "Global\\abc");
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    const std::string stem = UniqueStem("zy_share_missing_");
    CZyShareMemory view;
    EXPECT_FALSE(view.Open(stem.c_str()));
    EXPECT_FALSE(view.IsOpen());
    EXPECT_EQ(view.Name(), "Global\\" + stem);
    void *address = &view;
    EXPECT_FALSE(view.MapView(&address, false));
    EXPECT_EQ(address, nullptr);
    const auto lines = ShareMemoryLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "@@@ OpenFileMapping fails (00000002) : name = Global\\" + stem);
    EXPECT_EQ(lines[1].rfind("!!!  MapViewOfFile fails (", 0), 0u) << lines[1];
}

TEST(ZyShareMemory, SecondOpenFailsAndTheDestructorUnmapsAndCloses)
{
    const std::string first = UniqueStem("zy_share_first_");
    const std::string second = UniqueStem("zy_share_second_");
    CreatedSection a("Global\\" + first, 4096);
    CreatedSection b("Global\\" + second, 4096);
    ASSERT_TRUE(a.Ok() && b.Ok());
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();

    void *address = nullptr;
    {
        CZyShareMemory view;
        ASSERT_TRUE(view.Open(first.c_str()));
        EXPECT_FALSE(view.Open(second.c_str()));
        EXPECT_EQ(view.Name(), "Global\\" + first);
        ASSERT_TRUE(view.MapView(&address, false));
        std::strcpy(static_cast<char *>(address), "first");
        EXPECT_GE(ZyPort::MappingViewSize(address), 4096u);
    }
    // The view is gone with the object.
    EXPECT_EQ(ZyPort::MappingViewSize(address), 0u);
    EXPECT_EQ(ShareMemoryLines(log), std::vector<std::string>{"!!! Map file is already opened."});

    // What was written went to the first section.
    CZyShareMemory again;
    ASSERT_TRUE(again.Open(first.c_str()));
    ASSERT_TRUE(again.MapView(&address, true));
    EXPECT_STREQ(static_cast<const char *>(address), "first");
}

} // namespace
