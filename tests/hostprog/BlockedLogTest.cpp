// The blocked-request log: its lines in squidGuard's format, the parties of a
// request line, and a rotation under a writer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BlockedLog.h"
#include "EngineLoader.h"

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

TEST(BlockedLog, ARotationLosesNoLine)
{
    // Declared before the log, so it is destroyed after it.
    CTempFolder folder("zyblocked");
    const auto path = folder.Path() / "blocked.log";
    BlockedLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path.string(), error)) << error;
    log.Write("one\n");
    // As logrotate does: the file is renamed, then the writer told to reopen.
    // (Windows renames no file that is open for writing, and sends no SIGUSR2.)
    std::error_code renamed;
    // With the error code argument a refused rename throws nothing and can lead to a skip.
    std::filesystem::rename(path, folder.Path() / "blocked.log.1", renamed);
    if (renamed)
        GTEST_SKIP() << "this system cannot rename an open file: " << renamed.message();
    // The open file follows the rename, so this line lands in "blocked.log.1" behind "one".
    log.Write("two\n");
    // Opens by the original path again, which no longer exists, so a new file begins with "three".
    log.Reopen();
    log.Write("three\n");
    // Both files are read while the log is still open, so each line must have left the writer's
    // buffer by the time Write returns or Reopen is done.
    EXPECT_EQ(ReadAll(folder.Path() / "blocked.log.1"), "one\ntwo\n");
    EXPECT_EQ(ReadAll(path), "three\n");
}

} // namespace
