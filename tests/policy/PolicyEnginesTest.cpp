// The engines of a policy file, each a private copy of the filter library in
// this process: every policy judges by its own configuration, and a reload
// keeps what works (a broken configuration keeps that policy's last good
// rules while another policy takes its new ones; a broken policy file keeps
// the policies that loaded before).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "EngineLoader.h"
#include "PolicyEngines.h"
#include "StateFolder.h"
#include "ZyPort/System.h"

namespace {

class PolicyEnginesTest : public ::testing::Test {
protected:
    void Write(const std::string &name, const std::string &text)
    {
        std::ofstream(m_folder.Path() / name, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string Blocking(const std::string &pattern)
    {
        return "[main]\ndwMode = 0\ndwEnableServerLookup = 0\n[blacklist]\n" + pattern + "\n";
    }
    std::string Path(const std::string &name) const { return (m_folder.Path() / name).string(); }
    // The words of the verdict for a client's request.
    std::string Words(PolicyEngines &engines, const char *client, const char *url)
    {
        const HostVerdict verdict = engines.Judge(PolicyRequest{client, "-", WeekMoment{}}, url);
        return std::string(verdict.block ? "BLOCK " : "PASS ") + verdict.message;
    }

    CTempFolder m_folder{"zype-policy-engines"};
    CEmbeddedHost m_host;
    std::vector<std::string> m_said;
    PolicyEngines::Say m_say = [this](const std::string &line) { m_said.push_back(line); };
};

TEST_F(PolicyEnginesTest, EachPolicyJudgesByItsOwnConfiguration)
{
    Write("a.conf", Blocking("*://games.example/*"));
    Write("b.conf", Blocking("*://news.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n"
                      "[policy b]\nconfig = b.conf\nsources = 10.2.0.0/16\n"
                      "[policy a-too]\nconfig = a.conf\nsources = 10.3.0.0/16\n");
    PolicyEngines engines(Path("policies"), m_say, false, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();
    EXPECT_EQ(engines.EngineCount(), 2u); // a and a-too share one engine
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://news.example/"), "PASS policy a: no rule matched");
    EXPECT_EQ(Words(engines, "10.2.0.1", "http://games.example/"),
              "PASS policy b: no rule matched");
    EXPECT_EQ(Words(engines, "10.2.0.1", "http://news.example/"), "BLOCK policy b: blacklist");
    EXPECT_EQ(Words(engines, "10.3.0.1", "http://games.example/"), "BLOCK policy a-too: blacklist");
    EXPECT_EQ(Words(engines, "10.4.0.1", "http://other.example/"), "BLOCK no policy");
}

TEST_F(PolicyEnginesTest, ReloadKeepsWhatWorks)
{
    Write("a.conf", Blocking("*://games.example/*"));
    Write("b.conf", Blocking("*://news.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n"
                      "[policy b]\nconfig = b.conf\n");
    PolicyEngines engines(Path("policies"), m_say, false, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();

    // a's configuration breaks while b's changes: a keeps its rules, b takes its new ones.
    Write("a.conf", "[main]\ndwMode = zero\n");
    Write("b.conf", Blocking("*://shop.example/*"));
    engines.Poll(true, 0);
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    EXPECT_EQ(Words(engines, "10.9.0.1", "http://news.example/"), "PASS policy b: no rule matched");
    EXPECT_EQ(Words(engines, "10.9.0.1", "http://shop.example/"), "BLOCK policy b: blacklist");
    ASSERT_FALSE(m_said.empty());
    EXPECT_NE(m_said.front().find("a.conf: line 2:"), std::string::npos) << m_said.front();

    // A broken policy file keeps the policies that loaded before.
    Write("policies", "[policy a]\nsources = 10.1.0.0/16\n");
    engines.Poll(true, 0);
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    EXPECT_NE(m_said.back().find("refused, the policies that loaded before keep serving"),
              std::string::npos)
        << m_said.back();

    // A new policy file: a new configuration gets an engine, a dropped one goes.
    Write("a.conf", Blocking("*://toys.example/*"));
    Write("c.conf", Blocking("*://games.example/*"));
    Write("policies", "[policy c]\nconfig = c.conf\nsources = 10.1.0.0/16\n"
                      "[policy b]\nconfig = b.conf\n");
    engines.Poll(true, 0);
    EXPECT_EQ(engines.EngineCount(), 2u);
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy c: blacklist");
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://toys.example/"), "PASS policy c: no rule matched");
    EXPECT_EQ(Words(engines, "10.9.0.1", "http://shop.example/"), "BLOCK policy b: blacklist");
}

// Without a hang-up, a changed policy file is read once it has held still
// from one look (once a second) to the next.
TEST_F(PolicyEnginesTest, AChangedFileIsReadOnceItHoldsStill)
{
    Write("a.conf", Blocking("*://games.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n");
    PolicyEngines engines(Path("policies"), m_say, false, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();
    engines.Poll(false, 0); // the first look
    Write("policies", "[policy b]\nconfig = a.conf\nsources = 10.1.0.0/16, 10.2.0.0/16\n");
    engines.Poll(false, 1000); // changed since the last look: not yet
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    engines.Poll(false, 1500); // no look within the second
    engines.Poll(false, 2000); // held still: read
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy b: blacklist");
    EXPECT_EQ(Words(engines, "10.2.0.1", "http://games.example/"), "BLOCK policy b: blacklist");
}

// A long-running helper keeps the policy file that loaded; one started on a
// broken file (as after squid -k reconfigure) serves that copy.
TEST_F(PolicyEnginesTest, AHelperStartedOnABrokenFileServesTheLastGoodCopy)
{
    UseStateFolder(Path("state"));
    Write("a.conf", Blocking("*://games.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n");
    {
        PolicyEngines engines(Path("policies"), m_say, true, m_host);
        ASSERT_TRUE(engines.Start()) << engines.Problem();
    }
    ASSERT_TRUE(std::filesystem::exists(StateFileFor(Path("policies"), ".last-good")));
    Write("policies", "[policy a]\nsources = 10.1.0.0/16\n");
    {
        PolicyEngines engines(Path("policies"), m_say, false, m_host);
        EXPECT_FALSE(engines.Start()); // a one-shot run takes no copy
    }
    m_said.clear();
    PolicyEngines engines(Path("policies"), m_say, true, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    ASSERT_EQ(m_said.size(), 2u);
    EXPECT_NE(m_said[1].find("WARNING: " + Path("policies") + " does not load; serving the last"),
              std::string::npos)
        << m_said[1];
}

TEST_F(PolicyEnginesTest, APolicyWithoutAConfigurationAnswersUnjudged)
{
    Write("b.conf", Blocking("*://news.example/*"));
    Write("policies", "[policy a]\nconfig = missing.conf\nsources = 10.1.0.0/16\n"
                      "[policy b]\nconfig = b.conf\n");
    PolicyEngines engines(Path("policies"), m_say, false, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();
    const HostVerdict verdict =
        engines.Judge(PolicyRequest{"10.1.0.1", "-", WeekMoment{}}, "http://news.example/");
    EXPECT_EQ(verdict.kind, HostVerdict::Kind::Unconfigured);
    EXPECT_EQ(verdict.message.rfind("policy a: " + Path("missing.conf") + ": cannot read", 0), 0u)
        << verdict.message;
    EXPECT_EQ(Words(engines, "10.9.0.1", "http://news.example/"), "BLOCK policy b: blacklist");
}

// The rating library reads its control file from its own folder: each private
// copy reads the one beside the original library, and two policies rating
// through it block by their own category groups.
TEST_F(PolicyEnginesTest, CopiesRateThroughTheControlFileBesideTheLibrary)
{
    const std::string control =
        "policy_engines_test-" + std::to_string(ZyPort::GetProcessId()) + ".ini";
    const std::filesystem::path controlPath = CEngineLoader::BinaryFolder() / control;
    std::ofstream(controlPath, std::ios::binary)
        << "[Default]\nScore=81\n[Host www.casino.example]\n"
           "Categories=4A\nScore=40\n";
    const auto rating = [&control](const char *blocked) {
        return std::string("[main]\ndwMode = 0\ndwEnableServerLookup = 1\ndwEnableCategoryChk = 1\n"
                           "szBlockCategoryGroups = ") +
               blocked + "\nszZyufeInitArg1 = " + control +
               "\n[categories]\n4A = Gambling\n27 = Malware\n[groups]\n01 = Leisure | 4A\n02 = "
               "Other | 27\n"
               "[groupvalues]\n1 = " +
               blocked + "\n";
    };
    Write("strict.conf", rating("01"));
    Write("lenient.conf", rating("02"));
    Write("policies", "[policy strict]\nconfig = strict.conf\nsources = 10.1.0.0/16\n"
                      "[policy lenient]\nconfig = lenient.conf\n");
    {
        PolicyEngines engines(Path("policies"), m_say, false, m_host);
        ASSERT_TRUE(engines.Start()) << engines.Problem();
        EXPECT_EQ(Words(engines, "10.1.0.1", "http://www.casino.example/"),
                  "BLOCK policy strict: category 4A Gambling, group 01 Leisure");
        EXPECT_EQ(Words(engines, "10.9.0.1", "http://www.casino.example/")
                      .rfind("PASS policy lenient: ", 0),
                  0u);
    }
    std::error_code ec;
    std::filesystem::remove(controlPath, ec);
}

} // namespace
