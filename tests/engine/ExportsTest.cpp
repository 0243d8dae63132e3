// The exported layer of a loaded copy of the library: the entry and exit lines
// in the debug log, and the argument rules of the exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "FifoWatchdog.h"
#endif
#include "EmbeddedHost.h"
#include "EngineLoader.h"

namespace {

namespace fs = std::filesystem;

// Every line of every log file in folder.
std::vector<std::string> LogLines(const fs::path &folder)
{
    std::vector<std::string> lines;
    std::error_code ec;
    // With an error code passed in, a folder that does not exist gives an empty range instead of
    // an exception, so the caller simply gets no lines.
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        // Binary mode keeps a carriage return at the end of each line, since getline removes only
        // the line feed; the pattern in LinePattern allows for it.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    return lines;
}

// Runs the tests against a loaded copy of the library whose log goes to a folder of its own. Both
// session sections get the same settings, so the log is written whichever of them applies to the
// test run.
struct Exports : ::testing::Test {
    void SetUp() override
    {
        const std::string logFolder = (loader.Folder() / "logs").string() + std::string(1, '/');
        loader.WriteFile(
            "ZyProxy.ini",
            "[InteractiveSession]\r\nEnable=1\r\nLevel=273\r\nLogFolder=" + logFolder +
                "\r\n[ServiceSession]\r\nEnable=1\r\nLevel=273\r\nLogFolder=" + logFolder + "\r\n");
        std::string error;
        // A fatal failure here makes the test framework skip the test body, so no test calls into
        // a library that did not load.
        ASSERT_TRUE(loader.Load(&error)) << error;
    }

    std::vector<std::string> Lines() { return LogLines(loader.Folder() / "logs"); }

    // Members are destroyed in reverse order, so the loader goes before the host whose block the
    // library was given. Keep the host declared first.
    CEmbeddedHost host;
    CEngineLoader loader;
};

// The documented layout: time, process and thread ids, tag, logger, message,
// source file and line.
std::regex LinePattern(const std::string &tag, const std::string &message)
{
    // Tag and message are inserted as regular expression text, so callers must escape what is
    // special in them: the tag ".w." is passed as "\.w\." and "()" as "\(\)".
    return std::regex(R"(^\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} [0-9a-f]{4,}:[0-9a-f]{4,} )" +
                      tag + R"( <ZypeURLf> )" + message + R"( - ZypeUrlF\(\d+\)\r?$)");
}

// The match must cover the whole line, so a line with anything before the date or after the source
// position does not count.
bool AnyMatches(const std::vector<std::string> &lines, const std::regex &pattern)
{
    for (const auto &line : lines)
        if (std::regex_match(line, pattern))
            return true;
    return false;
}

TEST_F(Exports, InitAndExitWriteTheirLinesInTheDocumentedLayout)
{
    ASSERT_EQ(loader.Init(host.Param()), ZYPE_OK);
    ASSERT_EQ(loader.Exit(), ZYPE_OK);
    // The log is read only after Exit, because the last line looked for is the one Exit itself
    // writes.
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty()) << "no log file was written";
    EXPECT_TRUE(AnyMatches(lines, LinePattern(R"(\.w\.)", R"(ZypeInit\(\) entered)")));
    EXPECT_TRUE(AnyMatches(lines, LinePattern(R"(\.w\.)", R"(ZypeInit\(\) returns 0)")));
    EXPECT_TRUE(AnyMatches(lines, LinePattern(R"(\.w\.)", R"(ZypeExit\(\) returns 0)")));
}

TEST_F(Exports, NullHostBlockIsRefused)
{
    EXPECT_EQ(loader.Init(nullptr), ZYPE_E_INVALID_PARAM);
    // The refused block was the only way to reach a host, so the failure shows in the result and
    // the log alone.
    EXPECT_TRUE(host.Notifications().empty());
    loader.Exit();
    EXPECT_TRUE(AnyMatches(Lines(), LinePattern(R"(\.w\.)", R"(ZypeInit\(\) returns -3)")));
}

TEST_F(Exports, ArgumentRulesOfTheExports)
{
    ASSERT_EQ(loader.Init(host.Param()), ZYPE_OK);
    ZypeScanInput input{ZYPE_CONTENT_URL, 1, 0, 0, nullptr};
    ZypeScanOutput output{0, nullptr};
    EXPECT_EQ(loader.Scan(ZYPX_INVALID_CONTEXT, &input, &output), ZYPE_E_INVALID_PARAM);
    // This call's result is not looked at; its refusal is seen through the notification and the
    // log line checked below.
    loader.FreeContext(ZYPX_INVALID_CONTEXT);
    EXPECT_EQ(loader.CreateContext(nullptr), ZYPX_INVALID_CONTEXT);
    EXPECT_EQ(loader.FreeOutput(ZYPX_INVALID_CONTEXT, nullptr), ZYPE_E_INVALID_PARAM);
    ZypeActionParam unknown{500};
    EXPECT_EQ(loader.Action(&unknown), ZYPE_OK);
    EXPECT_EQ(loader.Action(nullptr), ZYPE_E_INVALID_PARAM);
    const auto notes = host.Notifications();
    // Scan, FreeContext, CreateContext and FreeOutput each notify once. The refused
    // Action(nullptr) returns the same code but tells the host nothing, so five refusals make four
    // notifications.
    ASSERT_EQ(notes.size(), 4u);
    for (const auto &n : notes) {
        EXPECT_EQ(n.dwProtocol, 0u);
        EXPECT_EQ(n.dwModuleId, ZYPE_MODULE_ID);
        EXPECT_EQ(n.lCode, ZYPE_E_INVALID_PARAM);
    }
    EXPECT_EQ(loader.Exit(), ZYPE_OK);
    const auto lines = Lines();
    EXPECT_TRUE(AnyMatches(
        lines, LinePattern(R"(\.w\.)", R"(ZypeFreeContext\(\) entered \(ctx=0x00000000\))")));
    EXPECT_TRUE(AnyMatches(
        lines, LinePattern(R"(\.w\.)", R"(ZypeCreateContext\(\) returns \(ctx=0x00000000\))")));
}

TEST_F(Exports, MissingRatingLibraryFailsInitWithMinus5)
{
    // SetUp has already loaded the library, so it is unloaded first, the file is removed, and the
    // library is loaded again without it. That load must succeed: the missing file matters only
    // once Init runs.
    loader.Unload();
    loader.RemoveFile("Zidarir.dll");
    ASSERT_TRUE(loader.Load());
    EXPECT_EQ(loader.Init(host.Param()), ZYPE_E_RATING_LOAD);
    const auto notes = host.Notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].lCode, ZYPE_E_RATING_LOAD);
    // Exit is still called after the failed Init and must return 0.
    EXPECT_EQ(loader.Exit(), ZYPE_OK);
}

#ifndef _WIN32
// A FIFO as ZyProxy.ini beside the library: ZypeInit runs with the log's
// defaults (off) instead of waiting for a writer, and the engine works.
TEST(ExportsSettingsFile, FifoAsSettingsFileDoesNotHangInit)
{
    CEmbeddedHost host;
    CEngineLoader loader;
    std::string error;
    ASSERT_TRUE(loader.Load(&error)) << error;
    // The FIFO is put in place after the load and before Init, so Init is the call that meets it.
    // A plain open of a FIFO for reading blocks until some process opens it for writing.
    CFifoWatchdog fifo((loader.Folder() / "ZyProxy.ini").string());
    ASSERT_TRUE(fifo.Created());
    EXPECT_EQ(loader.Init(host.Param()), ZYPE_OK);
    ZypeContextParam param{3, 0, 0};
    ZypxContext ctx = loader.CreateContext(&param);
    // Creating a context shows that Init left a usable engine and did not merely return.
    EXPECT_NE(ctx, ZYPX_INVALID_CONTEXT);
    loader.FreeContext(ctx);
    EXPECT_EQ(loader.Exit(), ZYPE_OK);
    EXPECT_FALSE(fifo.Dismiss()) << "ZypeInit waited for the FIFO";
}
#endif

} // namespace
