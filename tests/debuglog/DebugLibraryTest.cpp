// The stand-in debug library through its five entry points: handles, records,
// the encoding of its files and where it puts them.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "ZyCommon/ZyDbgLibrary.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;

template <size_t N>
void SetText(char16_t (&field)[N], const std::u16string &text)
{
    ASSERT_LT(text.size(), N);
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

std::u16string Widen(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class DebugLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *binDir = std::getenv("ZYPE_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        ASSERT_TRUE(
            m_library.Load((fs::path(binDir) / "ZyQelDbg.dll").string().c_str(), false, nullptr));
        m_folder =
            fs::temp_directory_path() / ("zydebuglib_" + std::to_string(ZyPort::GetProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        m_library.Unload(nullptr);
        fs::remove_all(m_folder);
    }

    DebugConfigW MakeConfig(const std::string &folder) const
    {
        DebugConfigW config{};
        config.bEnable = 1;
        config.dwLevel = 273;
        config.dwLogOwner = 0;
        config.dwLogProcess = 5;
        SetText(config.wszLoggerName, u"ZypeURLf");
        SetText(config.wszLogFolder, Widen(folder));
        SetText(config.wszLogPrefix, u"QEL_");
        SetText(config.wszLogFile, u"Lib");
        SetText(config.wszLogExtension, u"log");
        return config;
    }
    std::string FolderText() const
    {
        return m_folder.string() + static_cast<char>(fs::path::preferred_separator);
    }

    ZyCommon::Library::ZyDbg m_library;
    fs::path m_folder;
};

TEST_F(DebugLibraryTest, HandlesAndRecords)
{
    const DebugConfigW config = MakeConfig(FolderText());
    uint64_t handle = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0);
    ASSERT_NE(handle, 0u);
    uint64_t second = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&second, &config), 0);
    EXPECT_NE(second, handle);

    DebugConfig current{};
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &current), 0);
    EXPECT_EQ(current.bEnable, 1);
    EXPECT_EQ(current.dwLevel, 273u);
    EXPECT_EQ(current.dwLogProcess, 5u);
    EXPECT_STREQ(current.szLoggerName, "ZypeURLf");
    EXPECT_STREQ(current.szLogFolder, FolderText().c_str());
    EXPECT_STREQ(current.szLogFile, "Lib");

    DebugConfig changed = current;
    changed.bEnable = 0;
    changed.dwLevel = 16;
    EXPECT_EQ(m_library.m_pfnSetDebugConfig(handle, &changed), 0);
    DebugConfig after{};
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &after), 0);
    EXPECT_EQ(after.bEnable, 0);
    EXPECT_EQ(after.dwLevel, 16u);

    // Unknown handles and missing records are refused.
    const ZyPort::SystemTime time{};
    EXPECT_NE(m_library.m_pfnTrace(0, &time, u"x\r\n"), 0);
    EXPECT_NE(m_library.m_pfnTrace(handle + 100, &time, u"x\r\n"), 0);
    EXPECT_NE(m_library.m_pfnTrace(handle, &time, nullptr), 0);
    EXPECT_NE(m_library.m_pfnGetDebugConfig(handle, nullptr), 0);
    EXPECT_NE(m_library.m_pfnInitialize(nullptr, &config), 0);
    uint64_t none = 1;
    EXPECT_NE(m_library.m_pfnInitialize(&none, nullptr), 0);
    EXPECT_EQ(none, 0u);

    EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
    EXPECT_NE(m_library.m_pfnUninitialize(handle), 0);
    EXPECT_NE(m_library.m_pfnTrace(handle, &time, u"x\r\n"), 0);
    EXPECT_EQ(m_library.m_pfnUninitialize(second), 0);
}

// A record kept from call to call follows changes of switch and mask; one
// that another log filled last, or whose start no longer is this log's, is
// filled whole again.
TEST_F(DebugLibraryTest, KeptRecordIsFilledWholeWhenItIsNotThisLogs)
{
    DebugConfigW config = MakeConfig(FolderText());
    uint64_t handle = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0);
    SetText(config.wszLogFile, u"Other");
    config.dwLogProcess = 9;
    uint64_t other = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&other, &config), 0);

    DebugConfig kept{};
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &kept), 0);
    DebugConfig change{};
    change.bEnable = 0;
    change.dwLevel = 16;
    ASSERT_EQ(m_library.m_pfnSetDebugConfig(handle, &change), 0);
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &kept), 0);
    EXPECT_EQ(kept.bEnable, 0);
    EXPECT_EQ(kept.dwLevel, 16u);
    EXPECT_STREQ(kept.szLogFile, "Lib");

    ASSERT_EQ(m_library.m_pfnGetDebugConfig(other, &kept), 0); // the other log's
    EXPECT_EQ(kept.bEnable, 1);
    EXPECT_EQ(kept.dwLogProcess, 9u);
    EXPECT_STREQ(kept.szLogFile, "Other");
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &kept), 0); // back to the first
    EXPECT_EQ(kept.dwLogProcess, 5u);
    EXPECT_STREQ(kept.szLogFile, "Lib");

    std::memset(&kept, 0, sizeof kept); // the same record, written over by its caller
    ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &kept), 0);
    EXPECT_STREQ(kept.szLoggerName, "ZypeURLf");
    EXPECT_STREQ(kept.szLogFolder, FolderText().c_str());
    EXPECT_STREQ(kept.szLogFile, "Lib");
    EXPECT_EQ(m_library.m_pfnUninitialize(other), 0);
    EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
}

// A caller with many threads keeps a record for each: the library knows them
// all (what only a whole fill would write stays as the caller left it), also
// when their addresses meet at one place of its table.
TEST_F(DebugLibraryTest, ManyKeptRecordsStayKnown)
{
    const DebugConfigW config = MakeConfig(FolderText());
    uint64_t handle = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0);
    constexpr size_t kRecords = 100;
    std::vector<DebugConfig> records(kRecords);
    for (DebugConfig &record : records) {
        ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &record), 0);
        record.szLogFile[0] = '#';
    }
    for (int round = 0; round < 2; ++round) {
        for (DebugConfig &record : records) {
            ASSERT_EQ(m_library.m_pfnGetDebugConfig(handle, &record), 0);
            EXPECT_EQ(record.bEnable, 1);
            EXPECT_STREQ(record.szLogFile, "#ib");
        }
    }
    EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
}

// Settings calls of several threads take no lock: a change of switch and mask
// is seen whole, never one without the other, and the rest of the record
// stays as given; lines of several threads stay whole.
TEST_F(DebugLibraryTest, ConcurrentCallsSeeWholeSettings)
{
    const DebugConfigW config = MakeConfig(FolderText());
    uint64_t handle = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0);
    constexpr int kReaders = 3;
    constexpr int kCalls = 2000;
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            const ZyPort::SystemTime time{};
            for (int i = 0; i < kCalls; ++i) {
                DebugConfig seen;
                std::memset(&seen, 0xAB, sizeof seen);
                if (m_library.m_pfnGetDebugConfig(handle, &seen) != 0 ||
                    !((seen.bEnable == 1 && seen.dwLevel == 273) ||
                      (seen.bEnable == 0 && seen.dwLevel == 16)) ||
                    seen.dwLogProcess != 5 || std::strcmp(seen.szLogFile, "Lib") != 0 ||
                    std::strcmp(seen.szLoggerName, "ZypeURLf") != 0)
                    torn.fetch_add(1);
                if (i % 100 == 0)
                    m_library.m_pfnTrace(handle, &time, u"a whole line of one thread\r\n");
            }
        });
    }
    DebugConfig change{};
    for (int i = 0; i < kCalls; ++i) {
        change.bEnable = (i & 1) != 0 ? 1 : 0;
        change.dwLevel = (i & 1) != 0 ? 273 : 16;
        EXPECT_EQ(m_library.m_pfnSetDebugConfig(handle, &change), 0);
    }
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
    std::istringstream lines(ReadFile(m_folder / "QEL_Lib.log"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line, "a whole line of one thread\r");
        ++count;
    }
    EXPECT_EQ(count, kReaders * kCalls / 100);
}

TEST_F(DebugLibraryTest, AppendsLinesAsUtf8)
{
    const DebugConfigW config = MakeConfig(FolderText());
    uint64_t handle = 0;
    ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0);
    const ZyPort::SystemTime time{};
    EXPECT_EQ(m_library.m_pfnTrace(handle, &time, u"caf\u00e9 \u4e2d \U0001F600\r\n"), 0);
    EXPECT_EQ(m_library.m_pfnTrace(handle, &time, u"second\r\n"), 0);
    EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
    EXPECT_EQ(ReadFile(m_folder / "QEL_Lib.log"),
              "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\r\nsecond\r\n");
}

// On POSIX a folder written for Windows ("c:\temp\") lies in the temporary folder.
TEST_F(DebugLibraryTest, WindowsFolderLiesUnderTheTemporaryFolder)
{
    if (ZyPort::PathSeparator() != '/') {
        GTEST_SKIP() << "Windows folders are used as they are";
    }
    const char *tmpdir = std::getenv("TMPDIR");
    const fs::path temporary = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    const std::string unique = "zydebuglib_map_" + std::to_string(ZyPort::GetProcessId());
    struct Case {
        std::string folder;
        fs::path expectedFolder;
    };
    const Case cases[] = {
        {"d:\\" + unique + "\\a\\", temporary / unique / "a"},
        {"C:\\TEMP\\" + unique + "\\", temporary / unique},
        {"c:\\Tmp\\" + unique + "\\b", temporary / unique / "b"},
    };
    for (const Case &c : cases) {
        fs::remove_all(temporary / unique);
        const DebugConfigW config = MakeConfig(c.folder);
        uint64_t handle = 0;
        ASSERT_EQ(m_library.m_pfnInitialize(&handle, &config), 0) << c.folder;
        const ZyPort::SystemTime time{};
        EXPECT_EQ(m_library.m_pfnTrace(handle, &time, u"mapped\r\n"), 0);
        EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);

        const fs::path file = c.expectedFolder / "QEL_Lib.log";
        EXPECT_EQ(ReadFile(file), "mapped\r\n") << c.folder;
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(c.expectedFolder).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(c.folder));
        fs::remove_all(temporary / unique);
    }
}

#ifndef _WIN32
// Sets TMPDIR for the life of the object (the library reads it at each open).
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const fs::path &folder)
    {
        const char *old = std::getenv("TMPDIR");
        m_bHad = old != nullptr;
        m_strOld = m_bHad ? old : "";
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride()
    {
        if (m_bHad)
            setenv("TMPDIR", m_strOld.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool m_bHad = false;
    std::string m_strOld;
};

// The default folder "c:\temp\" is not the shared temporary folder, where any
// user could create the log's file first, but the user's private folder in it:
// made owner-only, and refused when it is anything else.
TEST_F(DebugLibraryTest, DefaultFolderIsThePrivateFolderOfTheUser)
{
    const TemporaryFolderOverride tmpdir(m_folder);
    const fs::path own = m_folder / ("zype-" + std::to_string(geteuid()));
    const fs::path elsewhere = m_folder / "elsewhere";
    struct Case {
        const char *what;
        std::string folder;
        void (*prepare)(const fs::path &own, const fs::path &elsewhere);
        bool opens;
    };
    const auto nothing = [](const fs::path &, const fs::path &) {};
    const Case cases[] = {
        {"made", "c:\\temp\\", nothing, true},
        {"drive root", "C:\\", nothing, true},
        {"kept", "c:\\TMP\\",
         [](const fs::path &o, const fs::path &) {
             fs::create_directory(o);
             fs::permissions(o, fs::perms::owner_all, fs::perm_options::replace);
         },
         true},
        // Ours, but made by hand or under a umask of 022: narrowed.
        {"open to others", "c:\\temp\\",
         [](const fs::path &o, const fs::path &) {
             fs::create_directory(o);
             fs::permissions(o, fs::perms::owner_all | fs::perms::others_all,
                             fs::perm_options::replace);
         },
         true},
        {"a link", "c:\\temp\\",
         [](const fs::path &o, const fs::path &e) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(e, o);
         },
         false},
        {"a file", "c:\\temp\\",
         [](const fs::path &o, const fs::path &) { std::ofstream(o) << "x"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(own);
        fs::remove_all(elsewhere);
        c.prepare(own, elsewhere);
        const DebugConfigW config = MakeConfig(c.folder);
        uint64_t handle = 0;
        const int32_t opened = m_library.m_pfnInitialize(&handle, &config);
        EXPECT_FALSE(fs::exists(m_folder / "QEL_Lib.log"));
        if (!c.opens) {
            EXPECT_NE(opened, 0);
            EXPECT_EQ(handle, 0u);
            EXPECT_FALSE(fs::exists(own / "QEL_Lib.log"));
            EXPECT_FALSE(fs::exists(elsewhere / "QEL_Lib.log"));
            continue;
        }
        ASSERT_EQ(opened, 0);
        const ZyPort::SystemTime time{};
        EXPECT_EQ(m_library.m_pfnTrace(handle, &time, u"private\r\n"), 0);
        EXPECT_EQ(m_library.m_pfnUninitialize(handle), 0);
        EXPECT_EQ(ReadFile(own / "QEL_Lib.log"), "private\r\n");
        EXPECT_EQ(fs::symlink_status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}
#endif

} // namespace
