// The debug log's settings: read from the INI file into DebugConfig and widened
// into DebugConfigW.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EngineLoader.h"

#include "ZyCommon/DebugLogSettings.h"
#include "ZyCommon/Utility.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;
using ZyCommon::Storage::Key;

// Gives each test its own temporary folder and one INI file name in it. The file exists only after
// Write, so a test that skips that call reads the settings of a missing file.
class DebugSettingsTest : public ::testing::Test {
protected:
    void Write(const std::string &content)
    {
        // Binary mode keeps each \r\n as given; text mode on Windows would store \r\r\n. The
        // unnamed stream is closed at the end of this statement, so the content is on disk before
        // Read opens the file.
        std::ofstream(m_folder / "ZyProxy.ini", std::ios::binary) << content;
    }
    DebugConfig Read(uint32_t owner = 0)
    {
        DebugConfig config{};
        // The owner goes in before the reading because the default log file name is chosen by it:
        // 1 gives ZyPfw, 0 gives ZyProxy.
        config.dwLogOwner = owner;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ZyCommon::DebugSettings::Read(
            "ZypeURLf", Key(1, m_strFolder.c_str(), "ZyProxy.ini"), config));
        return config;
    }

    // The order of these three members matters: each is initialized from the one before it. The
    // string is a member so that the pointer handed to Key outlives the reading.
    CTempFolder m_temp{"zycommon_cfg"};
    fs::path m_folder = m_temp.Path();
    std::string m_strFolder = m_folder.string();
};

bool RunsAsService()
{
    // Stays false when the question fails without an answer, and the tests then expect the
    // interactive section.
    bool isService = false;
    ZyCommon::IsServiceSession(isService, nullptr);
    return isService;
}

TEST_F(DebugSettingsTest, ReadsOnlyTheSectionOfTheSession)
{
    // The two sections hold different values, so a value taken from the wrong one is noticed.
    // Enable=5 and Robust=2 are there because any nonzero number has to come out as 1 in the
    // record.
    Write("[ServiceSession]\r\nEnable=5\r\nLevel=16\r\nLogProcess=3\r\nLogUnitType=4\r\n"
          "LogFolder=svc\r\nLogPrefix=S_\r\nLogFile=Svc\r\nLogExtension=txt\r\nRobust=2\r\n"
          "Debugger=1\r\n"
          "[InteractiveSession]\r\nEnable=1\r\nLevel=273\r\nLogFolder=desk\r\nLogFile=Desk\r\n");
    const DebugConfig config = Read();
    EXPECT_STREQ(config.szLoggerName, "ZypeURLf");
    EXPECT_EQ(config.bEnable, 1);
    EXPECT_EQ(config.dwLogOwner, 0u);
    // One run checks one branch, the one that fits the session the test process runs in.
    if (RunsAsService()) {
        EXPECT_EQ(config.bServiceSession, 1);
        EXPECT_EQ(config.dwLevel, 16u);
        EXPECT_EQ(config.dwLogProcess, 3u);
        EXPECT_EQ(config.dwLogUnitType, 4u);
        EXPECT_STREQ(config.szLogFolder, "svc");
        EXPECT_STREQ(config.szLogPrefix, "S_");
        EXPECT_STREQ(config.szLogFile, "Svc");
        EXPECT_STREQ(config.szLogExtension, "txt");
        EXPECT_EQ(config.bRobust, 1);
        EXPECT_EQ(config.bDebugger, 1);
    } else {
        EXPECT_EQ(config.bServiceSession, 0);
        EXPECT_EQ(config.dwLevel, 273u);
        EXPECT_STREQ(config.szLogFolder, "desk");
        // The interactive section has no LogPrefix, so the default appears and not the S_ of the
        // service section. Robust below works the same way: 0, although the other section says 2.
        EXPECT_STREQ(config.szLogPrefix, "QEL_");
        EXPECT_STREQ(config.szLogFile, "Desk");
        EXPECT_EQ(config.bRobust, 0);
    }
    // The record started as zeros, so a plausible year shows that the reading also stamps the
    // time.
    EXPECT_GE(config.stTime.wYear, 2024);
}

TEST_F(DebugSettingsTest, MissingFileGivesTheDefaults)
{
    struct Case {
        uint32_t owner;
        const char *logFile;
    };
    // Write is not called here. Owners 0 and 2 share a default file name, 1 has its own, and 3
    // gets an empty name while the other defaults stay the same.
    for (const Case c : {Case{0, "ZyProxy"}, Case{1, "ZyPfw"}, Case{2, "ZyProxy"}, Case{3, ""}}) {
        const DebugConfig config = Read(c.owner);
        EXPECT_EQ(config.bEnable, 0);
        EXPECT_EQ(config.dwLevel, 256u);
        EXPECT_STREQ(config.szLogFolder, "c:\\temp\\");
        EXPECT_STREQ(config.szLogPrefix, "QEL_");
        EXPECT_STREQ(config.szLogFile, c.logFile) << c.owner;
        EXPECT_STREQ(config.szLogExtension, "log");
        EXPECT_EQ(config.dwLogOwner, c.owner);
    }
}

TEST_F(DebugSettingsTest, LongTextsAreCutToTheirFields)
{
    // Both texts are longer than their fields: 300 characters against 259 and 40 against 31, each
    // field keeping one more place for the terminator. Both sections carry the same folder, so the
    // result does not depend on the session.
    const std::string folder(300, 'f');
    const std::string name(40, 'n');
    Write("[ServiceSession]\r\nLogFolder=" + folder +
          "\r\n[InteractiveSession]\r\nLogFolder=" + folder + "\r\n");
    DebugConfig config{};
    ASSERT_TRUE(
        ZyCommon::DebugSettings::Read(name, Key(1, m_strFolder.c_str(), "ZyProxy.ini"), config));
    // The conversion to std::string stops at the first zero, so equality also proves that the cut
    // text is terminated.
    EXPECT_EQ(std::string(config.szLogFolder), folder.substr(0, 259));
    EXPECT_EQ(std::string(config.szLoggerName), name.substr(0, 31));
}

TEST(DebugSettings, KindsWithoutStorageFail)
{
    // The other tests use kind 1. For these kinds the reading itself returns false, unlike a
    // storage that cannot be opened, which still counts as success.
    for (const uint32_t kind : {0u, 2u, 4u}) {
        DebugConfig config{};
        EXPECT_FALSE(ZyCommon::DebugSettings::Read("x", Key(kind, "folder", "ZyProxy.ini"), config))
            << kind;
    }
}

TEST(DebugSettings, StorageErrorKeepsTheDefaults)
{
    // No file name: opening the storage fails, which is not a failure of the reading.
    DebugConfig config{};
    EXPECT_TRUE(ZyCommon::DebugSettings::Read("x", Key(1, "folder", nullptr), config));
    EXPECT_EQ(config.dwLevel, 256u);
    EXPECT_EQ(config.bEnable, 0);
    EXPECT_STREQ(config.szLogPrefix, "QEL_");
}

TEST(DebugSettings, WideRecordCarriesEveryField)
{
    DebugConfig config{};
    config.bServiceSession = 1;
    config.bRobust = 1;
    config.bEnable = 1;
    config.stTime.wYear = 2011;
    config.stTime.wMilliseconds = 42;
    config.dwLogProcess = 7;
    config.dwLogOwner = 2;
    config.dwLevel = 273;
    std::strcpy(config.szLoggerName, "ZypeURLf");
    std::strcpy(config.szLogFolder, "c:\\temp\\");
    std::strcpy(config.szLogPrefix, "QEL_");
    std::strcpy(config.szLogFile, "ZyProxy");
    std::strcpy(config.szLogExtension, "log");

    const DebugConfigW wide = ZyCommon::DebugSettings::ToWide(config);
    // The first 36 bytes are compared raw, so the fields there must keep the same offsets in both
    // records. The texts behind them differ in character width and are compared one by one.
    EXPECT_EQ(std::memcmp(&wide, &config, 36), 0);
    EXPECT_EQ(std::u16string(wide.wszLoggerName), u"ZypeURLf");
    EXPECT_EQ(std::u16string(wide.wszLogFolder), u"c:\\temp\\");
    EXPECT_EQ(std::u16string(wide.wszLogPrefix), u"QEL_");
    EXPECT_EQ(std::u16string(wide.wszLogFile), u"ZyProxy");
    EXPECT_EQ(std::u16string(wide.wszLogExtension), u"log");
}

TEST(DebugSettings, LibraryLiesInTheFolder)
{
    const std::string sep(1, ZyPort::PathSeparator());
    EXPECT_EQ(ZyCommon::DebugSettings::LibraryPath("dir"), "dir" + sep + "ZyQelDbg.dll");
    // A folder that already ends with the separator gives the same path as one without it.
    EXPECT_EQ(ZyCommon::DebugSettings::LibraryPath(("dir" + sep).c_str()),
              "dir" + sep + "ZyQelDbg.dll");
    // Never a bare name that the system would search for.
    EXPECT_EQ(ZyCommon::DebugSettings::LibraryPath(nullptr), "");
    EXPECT_EQ(ZyCommon::DebugSettings::LibraryPath(""), "");
}

} // namespace
