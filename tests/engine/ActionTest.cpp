// Action 300: the URL in the shared section is checked against the list the
// record names; the engine first asks the host whether its configuration changed.
#include <atomic>
#include <cstring>
#include <thread>

#include "EngineFixture.h"
#include "ZyPort/SharedMemory.h"

namespace {

const char kSectionName[] = "Global\\" ZYPE_ACTION_SECTION_NAME;

// The requester's side: creates the section and writes the request. A section
// of that name that someone else made is left alone (and the test fails);
// ctest runs the programs that use the name one at a time (RESOURCE_LOCK).
class Section {
public:
    explicit Section(size_t size = sizeof(ZypeActionRecord))
    {
        uint32_t error = 0;
        m_mapping = ZyPort::CreateMapping(kSectionName, size, &error, &m_created);
        m_view = m_mapping != nullptr && m_created
                     ? ZyPort::MapMappingView(m_mapping, false, &error)
                     : nullptr;
    }
    ~Section()
    {
        uint32_t error = 0;
        if (m_view != nullptr)
            ZyPort::UnmapMappingView(m_mapping, m_view, &error);
        if (m_mapping != nullptr)
            ZyPort::CloseMapping(m_mapping, &error);
        if (m_created)
            ZyPort::RemoveMappingName(kSectionName);
    }
    bool Ok() const { return m_view != nullptr; }
    bool Reaches(size_t size)
    {
        char byte = 0;
        uint32_t error = 0;
        return ZyPort::ReadMapping(m_mapping, size - 1, &byte, 1, &error);
    }
    // The creator changes the size (false where sections keep their size).
    bool Resize(size_t size)
    {
        uint32_t error = 0;
        return ZyPort::ResizeMapping(m_mapping, size, &error);
    }
    size_t ViewSize() const { return ZyPort::MappingViewSize(m_view); }
    ZypeActionRecord &Record() { return *static_cast<ZypeActionRecord *>(m_view); }
    void Ask(uint32_t listType, const char *url)
    {
        std::memset(m_view, 0, sizeof(ZypeActionRecord));
        Record().dwListType = listType;
        std::strncpy(Record().szUrl, url, sizeof(Record().szUrl) - 1);
        Record().dwFound = 0xAAAA;
    }

private:
    ZyPort::MappingHandle m_mapping = nullptr;
    void *m_view = nullptr;
    bool m_created = false;
};

struct Action : EngineFixture {
    int32_t Check()
    {
        ZypeActionParam param{ZYPE_ACTION_CHECK_RECORD};
        return engine.Action(&param);
    }
};

TEST_F(Action, MissingSectionFailsAfterTheChangeQuery)
{
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    host.SetBlacklist({"worse.example/*"});
    host.SetConfigChanged(true);
    EXPECT_EQ(Check(), ZYPE_E_FAIL);
    EXPECT_EQ(host.ConfigChangedQueries(), 1u);
    // The change was reloaded all the same.
    EXPECT_TRUE(Blacklisted("worse.example/x"));
    EXPECT_TRUE(host.Notifications().empty());
}

TEST_F(Action, RecordIsAnsweredFromTheListItNames)
{
    host.SetWhitelist({"good.example/*"});
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    Section section;
    ASSERT_TRUE(section.Ok());
    struct Case {
        uint32_t listType;
        const char *url;
        uint32_t found;
    } cases[] = {
        {0, "good.example/a", 1}, {1, "good.example/a", 0}, {1, "bad.example/a", 1},
        {0, "bad.example/a", 0},  {7, "good.example/a", 0}, {1, "", 0},
    };
    for (const Case &c : cases) {
        section.Ask(c.listType, c.url);
        EXPECT_EQ(Check(), ZYPE_OK);
        EXPECT_EQ(section.Record().dwFound, c.found) << c.listType << " " << c.url;
    }
}

TEST_F(Action, UnterminatedUrlAndTooSmallSectionStayInside)
{
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    {
        Section section;
        ASSERT_TRUE(section.Ok());
        section.Ask(1, "bad.example/");
        std::memset(section.Record().szUrl + 12, 'a', sizeof(section.Record().szUrl) - 12);
        EXPECT_EQ(Check(), ZYPE_OK);
        EXPECT_EQ(section.Record().dwFound, 1u);
    }
    // Windows maps whole pages, so there a small section still holds a record.
    Section tiny(16);
    ASSERT_TRUE(tiny.Ok());
    EXPECT_EQ(Check(), tiny.ViewSize() >= sizeof(ZypeActionRecord) ? ZYPE_OK : ZYPE_E_FAIL);
}

// A section of that name made by someone else is neither adopted nor removed.
TEST_F(Action, SectionOfAnotherCreatorIsLeftAlone)
{
    uint32_t error = 0;
    bool created = false;
    ZyPort::MappingHandle other =
        ZyPort::CreateMapping(kSectionName, sizeof(ZypeActionRecord), &error, &created);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_TRUE(created);
    {
        Section mine;
        EXPECT_FALSE(mine.Ok());
    }
    ZyPort::MappingHandle still = ZyPort::OpenMapping(kSectionName, &error);
    EXPECT_NE(still, nullptr) << error;
    if (still != nullptr)
        ZyPort::CloseMapping(still, &error);
    ZyPort::CloseMapping(other, &error);
    ZyPort::RemoveMappingName(kSectionName);
}

// The creator shrinks and regrows the section while the engine answers: each
// action either answers or fails as with a failed mapping, and nothing faults.
TEST_F(Action, SectionResizedWhileAnsweredFailsWithoutAFault)
{
    host.SetWhitelist({"good.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    Section section;
    ASSERT_TRUE(section.Ok());
    if (!section.Resize(sizeof(ZypeActionRecord)))
        GTEST_SKIP() << "sections keep their size here";

    ASSERT_TRUE(section.Resize(0));
    EXPECT_EQ(Check(), ZYPE_E_FAIL);
    EXPECT_FALSE(section.Reaches(1)); // the engine's answer did not regrow it

    std::atomic<bool> stop{false};
    std::thread creator([&] {
        while (!stop.load()) {
            section.Resize(0);
            section.Resize(sizeof(ZypeActionRecord));
        }
    });
    for (int i = 0; i < 3000; ++i) {
        const int32_t result = Check();
        ASSERT_TRUE(result == ZYPE_OK || result == ZYPE_E_FAIL) << result;
    }
    stop = true;
    creator.join();

    ASSERT_TRUE(section.Resize(sizeof(ZypeActionRecord)));
    section.Ask(0, "good.example/a");
    EXPECT_EQ(Check(), ZYPE_OK);
    EXPECT_EQ(section.Record().dwFound, 1u);
}

} // namespace
