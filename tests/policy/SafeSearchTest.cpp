// Safe search and rewrite rules of a policy: the data file of the engines
// (the shipped one, and files that refuse), the rewrite of each kind of URL,
// rule parsing and compiling, the rules' replacement, and the policy file's
// settings and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PolicyFile.h"
#include "RewriteRules.h"
#include "SafeSearch.h"
#include "ShippedSafeSearch.h"

namespace {

SafeSearchTable Shipped()
{
    SafeSearchTable table;
    std::string error;
    EXPECT_TRUE(table.Parse(kShippedSafeSearch, error)) << error;
    return table;
}

TEST(SafeSearchData, TheShippedFileReadsWhole)
{
    const SafeSearchTable table = Shipped();
    std::vector<std::string> names;
    for (const SafeSearchEngine &engine : table.Engines())
        names.push_back(engine.name);
    EXPECT_EQ(names, (std::vector<std::string>{"google", "bing", "duckduckgo", "youtube"}));
}

TEST(SafeSearchData, AFileThatIsNotWholeIsRefusedWithItsLine)
{
    const std::string engine = "[engine e]\nsafe-name = safe.e.test\nnames = www.e.test\n";
    struct Case {
        std::string text;
        std::string error; // its start
    };
    const Case cases[] = {
        {"", "line 0: no [engine NAME] section"},
        {"# nothing\n", "line 1: no [engine NAME] section"},
        {engine.substr(0, engine.size() - 1), "line 3: its last line has no line end"},
        {"names = a.test\n", "line 1: an entry before the first [engine NAME]"},
        {"[engine]\n", "line 1: a section is [engine NAME]"},
        {"[search e]\n", "line 1: a section is [engine NAME]"},
        {"[engine e]\nsafe-name = safe.e.test\n", "line 2: engine e (line 1) has no names"},
        {"[engine e]\nnames = www.e.test\n", "line 2: engine e (line 1) needs either safe-name"},
        {"[engine e]\nnames = www.e.test\nsafe-name = s.test\nstrict-name = r.test\n",
         "line 4: engine e (line 1) needs either"},
        {"[engine e]\nnames = www.e.test\nstrict-name = r.test\n",
         "line 3: engine e (line 1) needs both strict-name and moderate-name"},
        {"[engine e]\nnames = www.E.test\n", "line 2: name www.E.test is not a host name"},
        {"[engine e]\nnames = www.e.test/x\n", "line 2: name www.e.test/x is not a host name"},
        {"[engine e]\nsafe-name = -\n", "line 2: safe-name - is not a host name"},
        {"[engine e]\nsafe-name = a.test\nsafe-name = b.test\n",
         "line 3: safe-name is given twice"},
        {"[engine e]\nparameter = safe\n", "line 2: parameter safe is not KEY=VALUE"},
        {"[engine e]\nparameter = s&x=1\n", "line 2: parameter s&x=1 is not KEY=VALUE"},
        {"[engine e]\nhosts = a.test\n", "line 2: unknown key hosts"},
        {"[engine e]\nnames =\n", "line 2: names has no value"},
        {engine + "[engine f]\nsafe-name = s.f.test\nnames = www.e.test\n",
         "line 6: name www.e.test is given twice (engine e)"},
        {engine + "[engine e]\n", "line 4: engine e is named twice (line 1)"},
        {"[engine e]\nnames = a.test\nstrict-name = r.test\nmoderate-name = m.test\n"
         "parameter = k=v\n",
         "line 5: engine e (line 1): a parameter belongs to an engine with a safe-name"},
    };
    for (const Case &c : cases) {
        SafeSearchTable table;
        std::string error;
        EXPECT_FALSE(table.Parse(c.text, error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text << "\n -> " << error;
    }
}

TEST(SafeSearchData, AMissingFileIsRefusedByItsPath)
{
    SafeSearchTable table;
    std::string error;
    EXPECT_FALSE(table.Load("no-such-safe-search.conf", error));
    EXPECT_EQ(error.rfind("no-such-safe-search.conf: cannot read: ", 0), 0u) << error;
}

TEST(SafeSearch, RewritesEachKindOfRequestForItsSettings)
{
    const SafeSearchTable table = Shipped();
    const SafeSearchSettings search{true, YouTubeLevel::Off};
    const SafeSearchSettings strict{true, YouTubeLevel::Strict};
    const SafeSearchSettings moderate{false, YouTubeLevel::Moderate};
    const SafeSearchSettings off{};
    struct Case {
        const char *url;
        SafeSearchSettings settings;
        const char *rewritten; // "" when untouched
        const char *words;
    };
    const Case cases[] = {
        // A CONNECT goes to the safe name, its port kept.
        {"www.google.com:443", search, "forcesafesearch.google.com:443",
         "safe search: www.google.com -> forcesafesearch.google.com"},
        {"www.google.co.uk:443", search, "forcesafesearch.google.com:443", nullptr},
        {"WWW.Google.DE.:443", search, "forcesafesearch.google.com:443",
         "safe search: WWW.Google.DE. -> forcesafesearch.google.com"},
        {"www.bing.com:8443", search, "strict.bing.com:8443", nullptr},
        {"duckduckgo.com:443", search, "safe.duckduckgo.com:443", nullptr},
        {"www.youtube.com:443", strict, "restrict.youtube.com:443", nullptr},
        {"youtubei.googleapis.com:443", moderate, "restrictmoderate.youtube.com:443", nullptr},
        {"www.youtube-nocookie.com:443", moderate, "restrictmoderate.youtube.com:443", nullptr},
        // Each setting alone: YouTube without its setting, search without its own.
        {"www.youtube.com:443", search, "", nullptr},
        {"www.google.com:443", moderate, "", nullptr},
        {"www.google.com:443", off, "", nullptr},
        // Names that are not the engine's stay: their neighbours, the safe name itself.
        {"mail.google.com:443", search, "", nullptr},
        {"www.google.com.evil.test:443", search, "", nullptr},
        {"forcesafesearch.google.com:443", search, "", nullptr},
        {"[2001:db8::1]:443", search, "", nullptr},
        // A URL of a search engine: its parameter, any value of the client's replaced.
        {"http://www.google.com/search?q=cats", search,
         "http://www.google.com/search?q=cats&safe=active",
         "safe search: www.google.com + safe=active"},
        {"http://www.google.com/search?safe=off&q=cats&SAFE=images&s%61fe=x", search,
         "http://www.google.com/search?q=cats&safe=active", nullptr},
        {"http://www.google.com/search?q=safe%3Doff&safety=1", search,
         "http://www.google.com/search?q=safe%3Doff&safety=1&safe=active", nullptr},
        {"http://www.google.com", search, "http://www.google.com/?safe=active", nullptr},
        {"https://www.bing.com/search?q=x#top", search,
         "https://www.bing.com/search?q=x&adlt=strict#top", nullptr},
        {"http://user@duckduckgo.com:80/?q=x", search, "http://user@duckduckgo.com:80/?q=x&kp=1",
         nullptr},
        {"ftp://www.google.com/x", search, "", nullptr},
        // A URL of a video engine: the safe name of the level.
        {"http://www.youtube.com/watch?v=1", strict, "http://restrict.youtube.com/watch?v=1",
         "safe search: www.youtube.com -> restrict.youtube.com"},
        {"https://m.youtube.com/", moderate, "https://restrictmoderate.youtube.com/", nullptr},
    };
    for (const Case &c : cases) {
        UrlRewrite out;
        const bool rewritten = table.Rewrite(c.url, c.settings, out);
        EXPECT_EQ(rewritten, *c.rewritten != '\0') << c.url;
        if (!rewritten)
            continue;
        EXPECT_EQ(out.url, c.rewritten) << c.url;
        EXPECT_EQ(out.reason, "safe search");
        EXPECT_EQ(out.redirect, 0);
        if (c.words != nullptr) {
            EXPECT_EQ(out.words, c.words) << c.url;
        }
    }
}

TEST(RewriteRules, TheRuleTextIsSplitStrictly)
{
    struct Case {
        const char *text;
        const char *error; // "" when it splits
    };
    const Case cases[] = {
        {"s@a@b@", ""},
        {"s@a\\@b@c\\@d@igp", ""},
        {"s@a@@", ""},
        {"s@a@b@R", ""},
        {"x@a@b@", "a rewrite rule is s@FROM@TO@FLAGS"},
        {"s@a@b", "a rewrite rule is s@FROM@TO@FLAGS (an @"},
        {"s@@b@", "a rewrite rule's pattern is empty"},
        {"s@a@b@x", "unknown rewrite flag 'x'"},
        {"s@a@b@ii", "rewrite flags ii repeat"},
        {"s@a@b@rR", "rewrite flags rR repeat or contradict"},
    };
    for (const Case &c : cases) {
        RewriteRuleText parts;
        std::string error;
        EXPECT_EQ(SplitRewriteRule(c.text, parts, error), *c.error == '\0') << c.text;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
    }
}

TEST(RewriteRules, TheFirstRuleThatMatchesRewrites)
{
    if (!RewriteRules::Available()) {
        RewriteRules rules;
        std::string error;
        EXPECT_FALSE(rules.Add("s@a@b@", error));
        EXPECT_EQ(error, "this build compiles no rewrite rules (it has no RE2)");
        return;
    }
    struct Case {
        std::vector<const char *> rules;
        const char *url;
        const char *rewritten; // "" when none matches
        int redirect;
    };
    const Case cases[] = {
        {{"s@^http://old\\.example/(.*)@http://new.example/\\1@"},
         "http://old.example/a/b",
         "http://new.example/a/b",
         0},
        {{"s@^http://old\\.example/@http://new.example/@"}, "http://OLD.example/", "", 0},
        {{"s@^http://old\\.example/@http://new.example/@i"},
         "http://OLD.example/x",
         "http://new.example/x",
         0},
        // & the match, \& and \\ themselves, a group that did not take part empty.
        {{"s@(a|ab)(c|bcd)(x)?@[&][\\1][\\2][\\3]\\&\\\\@"},
         "http://h/abcd/",
         "http://h/[abcd][a][bcd][]&\\/",
         0},
        {{"s@o@0@"}, "http://foo/boo", "http://f0o/boo", 0},
        {{"s@o@0@g"}, "http://foo/boo", "http://f00/b00", 0},
        {{"s@x*@-@g"}, "ab", "-a-b-", 0},
        // Leftmost-longest with p, as POSIX; leftmost-first without.
        {{"s@a|ab@X@"}, "ab", "Xb", 0},
        {{"s@a|ab@X@p"}, "ab", "X", 0},
        {{"s@/away/@/elsewhere/@r"}, "http://h/away/q", "http://h/elsewhere/q", 302},
        {{"s@/away/@/elsewhere/@R"}, "http://h/away/q", "http://h/elsewhere/q", 301},
        {{"s@\\@@-at-@"}, "http://u@h/", "http://u-at-h/", 0},
        // The first that matches, and only it.
        {{"s@/a/@/b/@", "s@/b/@/c/@"}, "http://h/a/", "http://h/b/", 0},
        {{"s@/x/@/y/@", "s@/b/@/c/@"}, "http://h/b/", "http://h/c/", 0},
    };
    for (const Case &c : cases) {
        RewriteRules rules;
        std::string error;
        for (const char *rule : c.rules)
            ASSERT_TRUE(rules.Add(rule, error)) << rule << ": " << error;
        UrlRewrite out;
        EXPECT_EQ(rules.Apply(c.url, out), *c.rewritten != '\0') << c.rules[0] << " " << c.url;
        if (*c.rewritten == '\0')
            continue;
        EXPECT_EQ(out.url, c.rewritten) << c.rules[0];
        EXPECT_EQ(out.redirect, c.redirect) << c.rules[0];
        EXPECT_EQ(out.reason, "rewrite");
    }
    RewriteRules rules;
    std::string error;
    EXPECT_FALSE(rules.Add("s@(a@b@", error));
    EXPECT_EQ(error.rfind("rewrite pattern (a does not compile: ", 0), 0u) << error;
    EXPECT_FALSE(rules.Add("s@(a)\\1@b@", error)) << "RE2 has no backreferences";
}

class PolicySafeSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("zype-safesearch-" +
                    std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        m_data = (m_folder / "safe-search.conf").string();
        std::ofstream(m_data, std::ios::binary) << kShippedSafeSearch;
        UseSafeSearchFile(m_data);
    }
    void TearDown() override
    {
        UseSafeSearchFile(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::filesystem::path m_folder;
    std::string m_data;
};

TEST_F(PolicySafeSearch, SettingsAreReadAndTheDataFileWithThem)
{
    PolicySet set;
    std::string error;
    ASSERT_TRUE(ParsePolicyText("[policy pupils]\nconfig = p.conf\nsafe-search = on\nyoutube = "
                                "Moderate\n[policy staff]\nconfig = s.conf\n",
                                "", set, error))
        << error;
    EXPECT_TRUE(set.policies[0].safeSearch.search);
    EXPECT_EQ(set.policies[0].safeSearch.youtube, YouTubeLevel::Moderate);
    EXPECT_FALSE(set.policies[1].Rewrites());
    ASSERT_NE(set.safeSearch, nullptr);
    // A changed data file is a changed policy file: it is among the files read.
    EXPECT_EQ(set.usedFiles, std::vector<std::string>{m_data});

    // No policy asks: the data file is not read at all.
    UseSafeSearchFile((m_folder / "missing.conf").string());
    ASSERT_TRUE(ParsePolicyText("[policy a]\nconfig = a.conf\nsafe-search = off\nyoutube = off\n",
                                "", set, error))
        << error;
    EXPECT_EQ(set.safeSearch, nullptr);
}

TEST_F(PolicySafeSearch, ErrorsRefuseThePolicyFileWithTheirLine)
{
    struct Case {
        std::string text;
        std::string error; // its start
    };
    const std::string head = "[policy p]\nconfig = p.conf\n";
    const std::string compileError = RewriteRules::Available()
                                         ? "line 3: rewrite pattern ([a does not compile"
                                         : "line 3: this build compiles no rewrite rules";
    const Case cases[] = {
        {head + "safe-search = yes\n", "line 3: safe-search is on or off, not yes"},
        {head + "youtube = on\n", "line 3: youtube is strict, moderate or off, not on"},
        {head + "safe-search = on\nsafe-search = off\n", "line 4: safe-search is given twice"},
        {head + "youtube = strict\nyoutube = strict\n", "line 4: youtube is given twice"},
        {head + "rewrite = s@([a@b@\n", compileError},
        {head + "rewrite = s@a@b@z\n", "line 3: unknown rewrite flag 'z'"},
        {head + "rewrite =\n", "line 3: rewrite has no value"},
        {head + "safe-searches = on\n", "line 3: unknown key safe-searches"},
    };
    for (const Case &c : cases) {
        PolicySet set;
        std::string error;
        EXPECT_FALSE(ParsePolicyText(c.text, "", set, error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text << "\n -> " << error;
    }
    // A data file that does not read whole refuses the policy file, naming it.
    std::ofstream(m_data, std::ios::binary | std::ios::trunc) << "[engine e]\nnames = a.test\n";
    PolicySet set;
    std::string error;
    EXPECT_FALSE(ParsePolicyText(head + "youtube = strict\n", "", set, error));
    EXPECT_EQ(error, "line 3: safe-search data " + m_data +
                         ": line 2: engine e (line 1) needs either safe-name or strict-name and "
                         "moderate-name");
}

} // namespace
