// A debug log that cannot start stays closed and the caller runs on without it.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "FifoWatchdog.h"
#endif
#include "LogFolder.h"
#include "ZyCommon/DebugLog.h"

namespace {

namespace fs = std::filesystem;

// Checks the closed state through the public calls alone. Uninitialize must return false as well,
// because a log that never started has nothing to close.
void ExpectClosed(ZyCommon::DebugLog &log)
{
    EXPECT_FALSE(log.IsInitialized());
    EXPECT_FALSE(log.Trace("Setup", 1, 256, "dropped"));
    EXPECT_FALSE(log.Uninitialize());
}

TEST(DebugLogSetup, MissingLibrary)
{
    CLogFolder folder(false);
    ASSERT_EQ(folder.Error(), "");
    // The settings are complete and valid, so the library left out of this folder is the only
    // reason for Initialize to fail.
    folder.WriteIni(folder.BothSections(273));
    ZyCommon::DebugLog log;
    EXPECT_FALSE(log.Initialize("ZypeURLf", folder.MakeKey(), 0));
    ExpectClosed(log);
}

#ifndef _WIN32
// A FIFO as ZyProxy.ini is no settings file: the log starts with the defaults
// (switched off) instead of waiting for a writer.
TEST(DebugLogSetup, FifoAsSettingsFileDoesNotHangInitialize)
{
    CLogFolder folder;
    ASSERT_EQ(folder.Error(), "");
    // The FIFO takes the place of the INI file, so WriteIni must not be called here: opening a
    // FIFO for writing would itself block until a reader comes.
    CFifoWatchdog fifo((folder.Path() / "ZyProxy.ini").string());
    ASSERT_TRUE(fifo.Created());
    ZyCommon::DebugLog log;
    EXPECT_TRUE(log.Initialize("ZypeURLf", folder.MakeKey(), 0));
    EXPECT_TRUE(log.Trace("Setup", 1, 256, "switched off")); // off counts as done
    EXPECT_TRUE(log.Uninitialize());
    EXPECT_FALSE(fifo.Dismiss()) << "Initialize waited for the FIFO";
}
#endif

TEST(DebugLogSetup, LogFolderThatCannotBeCreated)
{
    CLogFolder folder;
    ASSERT_EQ(folder.Error(), "");
    // A file stands where a folder of the log's path would have to be.
    std::ofstream(folder.Path() / "blocker") << "not a folder";
    // A regular file as a path component makes creating "sub" fail whatever rights the test runs
    // with, where a read-only folder would not stop root.
    const std::string logFolder = (folder.Path() / "blocker" / "sub").string() +
                                  static_cast<char>(fs::path::preferred_separator);
    // Both sections name the bad folder, since the session the test runs in decides which one is
    // read.
    folder.WriteIni(folder.Section("ServiceSession", 273, "Test", 1, logFolder) +
                    folder.Section("InteractiveSession", 273, "Test", 1, logFolder));
    ZyCommon::DebugLog log;
    EXPECT_FALSE(log.Initialize("ZypeURLf", folder.MakeKey(), 0));
    ExpectClosed(log);
}

TEST(DebugLogSetup, StorageKindsWithoutBackend)
{
    CLogFolder folder;
    ASSERT_EQ(folder.Error(), "");
    folder.WriteIni(folder.BothSections(273));
    for (const uint32_t kind : {0u, 4u, 7u}) {
        // Each kind gets a fresh log, so one failure cannot influence the next. MakeKey uses kind
        // 1 when none is given.
        ZyCommon::DebugLog log;
        EXPECT_FALSE(log.Initialize("ZypeURLf", folder.MakeKey(kind), 0)) << kind;
        ExpectClosed(log);
    }
    EXPECT_FALSE(fs::exists(folder.LogFile()));
}

TEST(DebugLogSetup, KeyWithoutFolderLoadsNothing)
{
    ZyCommon::DebugLog log;
    EXPECT_FALSE(log.Initialize("ZypeURLf", ZyCommon::Storage::Key(1, nullptr, "ZyProxy.ini"), 0));
    ExpectClosed(log);
}

TEST(DebugLogSetup, FailedStartCanBeRetried)
{
    CLogFolder folder;
    ASSERT_EQ(folder.Error(), "");
    ZyCommon::DebugLog log;
    // Kind 0 makes the first start fail. The same object must then start with a usable key, and
    // the one line read back at the end shows that it really writes.
    EXPECT_FALSE(log.Initialize("ZypeURLf", folder.MakeKey(0), 0));
    folder.WriteIni(folder.BothSections(273));
    ASSERT_TRUE(log.Initialize("ZypeURLf", folder.MakeKey(), 0));
    EXPECT_TRUE(log.Trace("Setup", 1, 256, "retried"));
    EXPECT_TRUE(log.Uninitialize());
    EXPECT_EQ(folder.ReadLines().size(), 1u);
}

} // namespace
