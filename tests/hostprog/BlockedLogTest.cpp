// The blocked-request log: its lines in squidGuard's format, the parties of a
// request line, a rotation under a writer, a file that opens late and a disk
// that is full.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BlockedLog.h"
#include "EngineLoader.h"
#include "ZyPort/FileText.h"
#include "ZyPort/System.h"

namespace {

// Reads in binary mode, so line ends compare byte for byte; a file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BlockedLog, WritesSquidGuardsLine)
{
    // The third value, 0, has no place in the expected text; 3, 7, 9, 5 and 2 come out padded to
    // two digits.
    ZyPort::SystemTime when{2026, 3, 0, 7, 9, 5, 2, 0};
    RequestParties parties;
    parties.client = "10.0.0.7";
    parties.user = "alice";
    parties.method = "GET";
    EXPECT_EQ(
        BlockedLogLine(when, 4242, "default", "gambling", "http://casino.example/a?b=c", parties),
        "2026-03-07 09:05:02 [4242] Request(default/gambling/-) "
        "http://casino.example/a?b=c 10.0.0.7/- alice GET REDIRECT\n");
    // Nothing a reader splits at gets into a field.
    EXPECT_EQ(BlockedLogLine(when, 1, "a b/c", "x", "http://a/ b", RequestParties()),
              "2026-03-07 09:05:02 [1] Request(a_b_c/x/-) http://a/_b -/- - - REDIRECT\n");
}

TEST(BlockedLog, TakesThePartiesOfARequestLine)
{
    RequestFormat rewrite, acl;
    std::string problem;
    ASSERT_TRUE(
        rewrite.Parse(RequestFormat::Protocol::Rewrite, RequestFormat::kRewriteDefault, problem));
    ASSERT_TRUE(acl.Parse(RequestFormat::Protocol::ExternalAcl, "%URI %>a %un %>rm", problem));
    // The rows refer to the two formats above by reference, so both must outlive the table.
    const struct {
        const RequestFormat &format;
        const char *line;
        const char *client, *user, *method;
    } cases[] = {
        // url_rewrite_extras' default, with a channel ID
        {rewrite, "3 http://a/ 10.0.0.1/pc.example alice GET myip=127.0.0.1 myport=3128",
         "10.0.0.1", "alice", "GET"},
        {acl, "http://a/ 10.0.0.2 - CONNECT -", "10.0.0.2", "-", "CONNECT"},
        {acl, "http://a/ ::1 dom/bob POST -", "::1", "dom_bob", "POST"},
    };
    for (const auto &c : cases) {
        const RequestLine request = ParseRequestLine(c.line, c.format);
        ASSERT_EQ(request.error, "") << c.line;
        const RequestParties parties = PartiesOf(request);
        EXPECT_EQ(parties.client, c.client) << c.line;
        EXPECT_EQ(parties.user, c.user) << c.line;
        EXPECT_EQ(parties.method, c.method) << c.line;
    }
    // A request line that was never parsed still gives the placeholder, not an empty field.
    EXPECT_EQ(PartiesOf(RequestLine()).client, "-");
}

TEST(BlockedLog, NamesTheCategoryOfABlock)
{
    // The name wins over the code, and the last argument serves only when both are empty; the
    // space in the name becomes an underscore.
    EXPECT_EQ(BlockedCategoryWord("Adult content", "4B", "category"), "Adult_content");
    EXPECT_EQ(BlockedCategoryWord("", "4B", "category"), "4B");
    EXPECT_EQ(BlockedCategoryWord("", "", "default_block"), "default_block");
}

// A log with a clock of its own and what it says kept.
struct Watched {
    uint64_t second = 1000;
    std::vector<std::string> said;
    BlockedLog log{[this](const std::string &line) { said.push_back(line); },
                   [this] { return second; }};
};

TEST(BlockedLog, ARotationNeedsNoSignalAndLosesNoLine)
{
    CTempFolder folder("zyblocked");
    const auto path = folder.Path() / "blocked.log";
    Watched w;
    std::string error;
    ASSERT_TRUE(w.log.Open(path.string(), error)) << error;
    w.log.Write("one\n");
    w.log.Flush();
    // As logrotate does, without a signal: the file is renamed (and a new one
    // may be made). (Windows renames an open file only when it was opened
    // for that, as the log opens it.)
    std::error_code renamed;
    std::filesystem::rename(path, folder.Path() / "blocked.log.1", renamed);
    ASSERT_FALSE(renamed) << renamed.message();
    // Within the second the old file still takes lines; none is lost.
    w.log.Write("two\n");
    w.log.Flush();
    ++w.second;
    w.log.Write("three\n");
    w.log.Flush();
    EXPECT_EQ(ReadAll(folder.Path() / "blocked.log.1"), "one\ntwo\n");
    EXPECT_EQ(ReadAll(path), "three\n");
    // A file made under the name by the rotation (create) is taken as well,
    // and SIGUSR2's reopen takes it at once.
    std::filesystem::rename(path, folder.Path() / "blocked.log.2", renamed);
    ASSERT_FALSE(renamed) << renamed.message();
    std::ofstream(path).put('\0').flush();
    std::filesystem::resize_file(path, 0);
    w.log.Reopen();
    w.log.Write("four\n");
    w.log.Flush();
    EXPECT_EQ(ReadAll(path), "four\n");
    EXPECT_EQ(w.log.Lost(), 0u);
    EXPECT_TRUE(w.said.empty());
}

TEST(BlockedLog, AFileThatCannotBeOpenedAtStartIsOpenedLater)
{
    CTempFolder folder("zyblocked");
    const auto path = folder.Path() / "later" / "blocked.log";
    Watched w;
    std::string error;
    EXPECT_FALSE(w.log.Open(path.string(), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    w.log.Write("lost\n");
    w.log.Flush();
    EXPECT_EQ(w.log.Lost(), 1u);
    std::filesystem::create_directory(folder.Path() / "later");
    ++w.second;
    w.log.Write("kept\n");
    w.log.Flush();
    EXPECT_EQ(ReadAll(path), "kept\n");
    ASSERT_FALSE(w.said.empty());
    EXPECT_NE(w.said.back().find("written again"), std::string::npos) << w.said.back();
    // SIGUSR2's reopen of a log that never opened takes the file at once.
    Watched signalled;
    const auto other = folder.Path() / "other" / "blocked.log";
    EXPECT_FALSE(signalled.log.Open(other.string(), error));
    std::filesystem::create_directory(folder.Path() / "other");
    signalled.log.Reopen();
    signalled.log.Write("at once\n");
    signalled.log.Flush();
    EXPECT_EQ(ReadAll(other), "at once\n");
    EXPECT_EQ(signalled.log.Lost(), 0u);
}

// A device that is always full: every write fails with no space left.
TEST(BlockedLog, AFullDiskIsCountedAndSaidOnceAMinute)
{
    Watched w;
    std::string error;
    if (!ZyPort::PathExists("/dev/full") || !w.log.Open("/dev/full", error))
        GTEST_SKIP() << "this system has no /dev/full";
    w.log.Write("a\n");
    w.log.Write("b\n");
    w.log.Flush();
    if (w.log.Lost() == 0)
        GTEST_SKIP() << "/dev/full takes writes here";
    EXPECT_EQ(w.log.Lost(), 2u);
    ASSERT_EQ(w.said.size(), 1u);
    EXPECT_NE(w.said[0].find("cannot write the blocked log /dev/full"), std::string::npos)
        << w.said[0];
    EXPECT_NE(w.said[0].find("2 lines lost"), std::string::npos) << w.said[0];
    for (int i = 0; i < 59; ++i) {
        ++w.second;
        w.log.Write("c\n");
        w.log.Flush();
    }
    EXPECT_EQ(w.said.size(), 1u);
    ++w.second;
    w.log.Write("d\n");
    w.log.Flush();
    ASSERT_EQ(w.said.size(), 2u);
    EXPECT_NE(w.said[1].find("60 lines lost"), std::string::npos) << w.said[1];
    EXPECT_EQ(w.log.Lost(), 62u);
}

TEST(BlockedLog, TheProcessIdIsKept)
{
    EXPECT_EQ(LogProcessId(), ZyPort::GetProcessId());
    EXPECT_EQ(LogProcessId(), LogProcessId());
}

} // namespace
