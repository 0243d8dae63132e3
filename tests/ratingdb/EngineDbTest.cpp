// The filter library with its rating library rating from a database: blocking
// by category group, databases that cannot be used, and a database file
// changed under the running engine.
#include <gtest/gtest.h>

#include "ZyPort/Module.h"

#include <cstring>
#include <string>
#include <vector>

#include "Compiler.h"
#include "EmbeddedHost.h"
#include "RatingDbSupport.h"

namespace {

// Gambling and security are blocked; news is only rated.
constexpr char kPolicy[] = R"([main]
dwMode = 0
dwEnableServerLookup = 1
dwEnableCategoryChk = 1
szBlockCategoryGroups = 01,02

[categories]
4A = Gambling
27 = Malware
1C = Ads
31 = News

[groups]
01 = Leisure | 4A
02 = Security | 27,1C
03 = Reading | 31

[groupvalues]
1 = 01,02
)";

struct RatedByDatabase : ::testing::Test {
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(host.LoadDescription(kPolicy, &error)) << error;
        const std::string logs = (loader.Folder() / "logs").string() + "/";
        loader.WriteFile("ZyProxy.ini", "[InteractiveSession]\nEnable=1\nLevel=273\nLogFolder=" +
                                            logs + "\n[ServiceSession]\nEnable=1\nLevel=273\n" +
                                            "LogFolder=" + logs + "\n");
        ASSERT_TRUE(loader.Load(&error)) << error;
    }

    void TearDown() override
    {
        if (started) {
            EXPECT_EQ(loader.Exit(), ZYPE_OK);
        }
    }

    // The rating library's control file (the default name: no first
    // initialisation argument) names the database, a journal and a snapshot
    // folder of the test's own; the library looks at the file at every rating.
    void UseDatabase(const std::string &name)
    {
        loader.WriteFile("Zidarir.ini", "[Engine]\nJournal=calls.journal\nDatabase=" + name +
                                            "\nSnapshots=snapshots\nDatabaseCheck=0\n");
    }

    int32_t Start()
    {
        const int32_t status = loader.Init(host.Param());
        started = status == ZYPE_OK;
        return status;
    }

    void Stop()
    {
        ASSERT_EQ(loader.Exit(), ZYPE_OK);
        started = false;
    }

    // "BLOCK 4A reason=4", "PASS - reason=0".
    std::string Judge(const std::string &url)
    {
        ZypeContextParam param{1, 0, 0};
        ZypxContext ctx = loader.CreateContext(&param);
        if (ctx == ZYPX_INVALID_CONTEXT)
            return "no context";
        ZypeUrlRequest request{};
        std::strncpy(request.szUrl, url.c_str(), sizeof request.szUrl - 1);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof request, 0, &request};
        ZypeScanOutput out{0, nullptr};
        std::string verdict = "scan failed";
        if (loader.Scan(ctx, &input, &out) == ZYPE_OK && out.data != nullptr) {
            const auto *record = static_cast<const ZypeURLFilterOutput *>(out.data);
            verdict = std::string(record->dwVerdict != 0 ? "BLOCK " : "PASS ") +
                      (record->szCategoryCode[0] != '\0' ? record->szCategoryCode : "-") +
                      " reason=" + std::to_string(record->dwReason);
        }
        loader.FreeOutput(ctx, &out);
        loader.FreeContext(ctx);
        return verdict;
    }

    bool LogHas(const std::string &text)
    {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(loader.Folder() / "logs", ec))
            if (ReadBytes(entry.path()).find(text) != std::string::npos)
                return true;
        return false;
    }

    CEmbeddedHost host;
    CEngineLoader loader;
    bool started = false;
};

TEST_F(RatedByDatabase, BlocksTheCategoriesOfTheBlockedGroups)
{
    WriteBytes(loader.Folder() / "policy.zrdb", ReadBytes(DataFolder() / "tree.zrdb"));
    UseDatabase("policy.zrdb"); // relative: beside the library
    ASSERT_EQ(Start(), ZYPE_OK);
    const struct {
        const char *url;
        const char *verdict;
    } cases[] = {
        {"http://www.casino.example/", "BLOCK 4A reason=4"},
        {"https://BET.example/poker", "BLOCK 4A reason=4"},
        {"http://evil.example/", "BLOCK 27 reason=4"},
        // rated News (not blocked), then Ads by its URL prefix
        {"http://news.example/ads/top.html", "BLOCK 1C reason=4"},
        {"http://news.example/sport/", "PASS - reason=0"},
        {"http://adult.example/", "PASS - reason=0"},
        {"http://unknown.example/", "PASS - reason=0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Judge(c.url), c.verdict) << c.url;
}

TEST_F(RatedByDatabase, ADatabaseThatCannotBeUsedStopsTheStartWithItsReason)
{
    const std::string good = ReadBytes(DataFolder() / "tree.zrdb");
    std::string corrupt = good;
    corrupt[good.size() / 2] = static_cast<char>(corrupt[good.size() / 2] ^ 0x20);
    const struct {
        const char *content; // null: no file
        std::string bytes;
        std::string reason;
    } cases[] = {
        {nullptr, "", "no such file (" + ZyPort::SystemErrorText(2) + ")"},
        {"truncated", good.substr(0, 100),
         "truncated: 100 bytes, the header says " + std::to_string(good.size())},
        {"corrupt", corrupt, "corrupt: checksum mismatch"},
        {"text", "a text file, not a rating database, longer than a header: 0123456789abcdef",
         "not a rating database (bad magic)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const auto path = loader.Folder() / "bad.zrdb";
        std::filesystem::remove(path);
        if (c.content != nullptr)
            WriteBytes(path, c.bytes);
        UseDatabase(path.string()); // absolute
        loader.WriteFile("calls.journal", "");
        EXPECT_EQ(Start(), -14);
        EXPECT_TRUE(LogHas("Zyufe initial fail, ret(-304)"));
        const std::string journal = ReadBytes(loader.Folder() / "calls.journal");
        // The journal quotes the message; the path's own characters may be escaped there.
        EXPECT_NE(journal.find("database=\"rating database \\x22"), std::string::npos) << journal;
        EXPECT_NE(journal.find("bad.zrdb\\x22 not loaded: " + c.reason + "\" -> -304"),
                  std::string::npos)
            << journal;
        if (started)
            Stop();
    }
}

// A policy's own control file, named by its full path, with a pass order: a
// name in several categories gets the first listed one, so a category that is
// not blocked wins over a blocked one when it comes first.
TEST_F(RatedByDatabase, APassOrderGivesTheFirstListedCategory)
{
    WriteBytes(loader.Folder() / "policy.zrdb", ReadBytes(DataFolder() / "tree.zrdb"));
    const std::string control = (loader.Folder() / "policies" / "staff.ini").string();
    std::filesystem::create_directories(loader.Folder() / "policies");
    host.SetMainField("szZyufeInitArg1", control);
    const auto order = [&](const std::string &codes) {
        WriteBytes(control, "[Engine]\nDatabase=policy.zrdb\n[Order]\nCategories = " + codes +
                                "\nAddresses = 7E\n");
    };
    const struct {
        const char *order, *url, *verdict;
    } cases[] = {
        // casino.example: gambling and malware; multi.example: five categories.
        {"31, 27, 4A", "http://casino.example/", "BLOCK 27 reason=4"},
        {"4A, 27", "http://www.casino.example/", "BLOCK 4A reason=4"},
        {"31, 4A, 27", "http://multi.example/", "PASS - reason=0"},
        {"4A", "http://multi.example/", "BLOCK 4A reason=4"},
        // Categories the order does not name are not given.
        {"31", "http://evil.example/", "PASS - reason=0"},
        {"1C", "http://news.example/ads/top.html", "BLOCK 1C reason=4"},
        {"1C", "http://news.example/adsl", "BLOCK 1C reason=4"},
        {"31", "http://news.example/ads/top.html", "PASS - reason=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.url);
        order(c.order);
        ASSERT_EQ(Start(), ZYPE_OK);
        EXPECT_EQ(Judge(c.url), c.verdict);
        Stop();
    }
    // An order that cannot be read whole stops the start.
    for (const char *broken : {"31, x4", "4A,,27", "80"}) {
        SCOPED_TRACE(broken);
        order(broken);
        EXPECT_EQ(Start(), -14);
        if (started)
            Stop();
    }
}

TEST_F(RatedByDatabase, AChangedFileTakesOverOnceWholeAndAFileCutShortIsNeverRead)
{
    const auto policy = loader.Folder() / "policy.zrdb";
    const std::string tree = ReadBytes(DataFolder() / "tree.zrdb");
    WriteBytes(policy, tree);
    UseDatabase("policy.zrdb");
    ASSERT_EQ(Start(), ZYPE_OK);
    EXPECT_EQ(Judge("http://casino.example/"), "BLOCK 4A reason=4");

    // Cut short and rewritten in place: the ratings go on from the database
    // loaded before (a mapped file cut short would fault here).
    std::filesystem::resize_file(policy, 100);
    EXPECT_EQ(Judge("http://casino.example/"), "BLOCK 4A reason=4");
    WriteBytes(policy, tree.substr(0, tree.size() / 2));
    EXPECT_EQ(Judge("http://evil.example/"), "BLOCK 27 reason=4");

    // The administrator compiles a new policy over the old file.
    CTempFolder other("zyratings");
    std::filesystem::create_directories(other.Path() / "security");
    WriteBytes(other.Path() / "categories.map", "security = 27\n");
    WriteBytes(other.Path() / "security" / "domains", "other.example\n");
    Zidarir::CompileReport report;
    std::string error;
    ASSERT_TRUE(Zidarir::CompileTree(other.Path().string(),
                                     (other.Path() / "categories.map").string(), policy.string(),
                                     report, &error))
        << error;
    EXPECT_EQ(Judge("http://casino.example/"), "PASS - reason=0");
    EXPECT_EQ(Judge("http://www.other.example/"), "BLOCK 27 reason=4");

    // The first one copied back in place.
    WriteBytes(policy, tree);
    EXPECT_EQ(Judge("http://casino.example/"), "BLOCK 4A reason=4");
    EXPECT_EQ(Judge("http://www.other.example/"), "PASS - reason=0");
}

} // namespace
