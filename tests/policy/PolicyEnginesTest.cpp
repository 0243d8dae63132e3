// The engines of a policy file, each a private copy of the filter library in
// this process: every policy judges by its own configuration, and a reload
// keeps what works (a broken configuration keeps that policy's last good
// rules while another policy takes its new ones; a broken policy file keeps
// the policies that loaded before).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "EngineLoader.h"
#include "FilterEngine.h"
#include "LibraryCopy.h"
#include "PolicyEngines.h"
#include "StateFolder.h"
#include "ZyPort/File.h"
#include "ZyPort/FileCopy.h"
#include "ZyPort/FileMark.h"
#include "ZyPort/Module.h"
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

// A control file of the rating library beside the built library (each
// private copy reads it there), removed with the object.
class ControlFile {
public:
    explicit ControlFile(const std::string &tag)
        : m_name("policy_engines_test-" + tag + "-" + std::to_string(ZyPort::GetProcessId()) +
                 ".ini"),
          m_path(CEngineLoader::BinaryFolder() / m_name)
    {}
    ~ControlFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    void Write(const std::string &text) const
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
    }
    const std::string &Name() const { return m_name; }

private:
    std::string m_name;
    std::filesystem::path m_path;
};

size_t Count(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An engine that did not start (here its rating database is not there yet)
// is tried again at most once a second, with no reload, and serves once the
// cause has gone. The rating library's journal counts the tries.
TEST_F(PolicyEnginesTest, AnEngineThatDidNotStartIsTriedAgainOnceASecond)
{
    const ControlFile control("retry");
    const std::string journal = Path("rating.journal");
    const std::string database = Path("ratings.zrdb");
    control.Write("[Engine]\nJournal=" + journal + "\nDatabase=" + database + "\n");
    Write("a.conf", "[main]\ndwMode = 0\ndwEnableServerLookup = 1\nszZyufeInitArg1 = " +
                        control.Name() + "\n[blacklist]\n*://games.example/*\n");
    Write("policies", "[policy a]\nconfig = a.conf\n");
    PolicyEngines engines(Path("policies"), m_say, false, m_host);
    ASSERT_TRUE(engines.Start()) << engines.Problem();
    const uint32_t started = ZyPort::TickCountMs(); // not before the first try
    const auto tries = [&journal] { return Count(ReadAll(journal), "initEngEx"); };
    const auto kind = [&engines] {
        return engines.Judge(PolicyRequest{"10.1.0.1", "-", WeekMoment{}}, "http://games.example/")
            .kind;
    };
    EXPECT_EQ(kind(), HostVerdict::Kind::Unconfigured);
    ASSERT_EQ(tries(), 1u);

    engines.Poll(false, started + 1000);
    EXPECT_EQ(tries(), 2u);
    engines.Poll(false, started + 1000);
    engines.Poll(false, started + 1999);
    EXPECT_EQ(tries(), 2u) << "tried again within the second";
    EXPECT_EQ(kind(), HostVerdict::Kind::Unconfigured);
    const size_t said = m_said.size();

    std::filesystem::copy_file(CEngineLoader::BinaryFolder() / "ratingdb-data" / "tree.zrdb",
                               database);
    engines.Poll(false, started + 2000);
    EXPECT_EQ(tries(), 3u);
    EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
    EXPECT_EQ(m_said.size(), said) << "a problem is said once";
}

// Every load reads the configuration through the host, and a host that
// keeps records keeps one per call: zype-host's host keeps none, so that
// hang-ups over months leave nothing behind.
TEST_F(PolicyEnginesTest, ReloadsLeaveNothingInTheProgramsHost)
{
    Write("a.conf", Blocking("*://games.example/*"));
    Write("b.conf", Blocking("*://news.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\nsources = 10.1.0.0/16\n"
                      "[policy b]\nconfig = b.conf\n");
    const auto reload = [this](CEmbeddedHost &host) {
        PolicyEngines engines(Path("policies"), m_say, false, host);
        EXPECT_TRUE(engines.Start()) << engines.Problem();
        const size_t started = host.Reads().size();
        for (uint32_t i = 0; i < 50; ++i)
            engines.Poll(true, i * 1000);
        EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
        return host.Reads().size() - started;
    };
    CEmbeddedHost recording;
    EXPECT_GE(reload(recording), 100u); // at least one read per engine and load
    CEmbeddedHost program(CEmbeddedHost::Records::None);
    EXPECT_EQ(reload(program), 0u);
    EXPECT_TRUE(program.Reads().empty());
    EXPECT_TRUE(program.Notifications().empty());
}

#ifndef _WIN32
// Sets TMPDIR for the life of the object (copies are made below it).
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path &folder)
    {
        const char *old = std::getenv("TMPDIR");
        m_bHad = old != nullptr;
        m_strOld = m_bHad ? old : "";
        std::filesystem::create_directories(folder);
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

// A library copy that cannot be made (the private folder is a file here) is
// made again once it can, and each copy goes with its engine.
TEST_F(PolicyEnginesTest, AFailedLibraryCopyIsMadeAgainOnceItCan)
{
    const TemporaryFolderOverride tmpdir(m_folder.Path() / "tmp");
    const std::string own =
        ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId());
    std::ofstream(own) << "in the way";
    Write("a.conf", Blocking("*://games.example/*"));
    Write("policies", "[policy a]\nconfig = a.conf\n");
    {
        PolicyEngines engines(Path("policies"), m_say, false, m_host);
        ASSERT_TRUE(engines.Start()) << engines.Problem();
        const uint32_t started = ZyPort::TickCountMs();
        const HostVerdict down =
            engines.Judge(PolicyRequest{"10.1.0.1", "-", WeekMoment{}}, "http://games.example/");
        EXPECT_EQ(down.kind, HostVerdict::Kind::Unconfigured);
        EXPECT_NE(down.message.find("the private folder " + own + " cannot be used"),
                  std::string::npos)
            << down.message;
        std::filesystem::remove(own);
        engines.Poll(false, started + 1000);
        EXPECT_EQ(Words(engines, "10.1.0.1", "http://games.example/"), "BLOCK policy a: blacklist");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own + "/copies"),
                                std::filesystem::directory_iterator()),
                  1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(own + "/copies"));
}

// A copy whose owner is gone is swept by the next copy of any process; one
// whose owner runs, or whose library some process still marks, stays.
TEST_F(PolicyEnginesTest, CopiesOfOwnersThatAreGoneAreSwept)
{
    const TemporaryFolderOverride tmpdir(m_folder.Path() / "tmp");
    std::string error;
    const std::filesystem::path copies = LibraryCopy::CopiesFolder(error);
    ASSERT_FALSE(copies.empty()) << error;
    const std::string library = ZyPort::SharedLibraryFileName("ZypeUrlF");
    const auto leftover = [&](const std::string &name) {
        std::filesystem::create_directory(copies / name);
        std::ofstream(copies / name / library) << "library";
        std::ofstream(copies / name / "Zidarir.dll") << "library";
        return copies / name;
    };
    // No system gives this id (Linux ids stay below 2^22, Windows' are multiples of 4).
    const std::string gone = "2147483646";
    const auto killed = leftover(gone + "-1-1");
    const auto cut = copies / (gone + "-2-2"); // killed while it was made
    std::filesystem::create_directory(cut);
    const auto running = leftover(std::to_string(ZyPort::GetProcessId()) + "-9-9");
    const auto forked = leftover(gone + "-3-3"); // a child of the killed owner lives on
    ZyPort::FileMark child;
    ASSERT_TRUE(child.Share((forked / library).string()));
    const auto other = copies / "notes";
    std::filesystem::create_directory(other);

    LibraryCopy copy;
    ASSERT_TRUE(copy.Make(FilterEngine::LibraryPath(), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(cut));
    EXPECT_TRUE(std::filesystem::exists(running / library));
    EXPECT_TRUE(std::filesystem::exists(forked / library));
    EXPECT_TRUE(std::filesystem::exists(other));
    child.Release();
    LibraryCopy again;
    ASSERT_TRUE(again.Make(FilterEngine::LibraryPath(), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(forked));
}

// The private folder made by hand or under a umask of 022 is narrowed to its
// owner, not refused (each process would then keep its own copies).
TEST_F(PolicyEnginesTest, AnOwnFolderOpenToOthersIsNarrowed)
{
    const TemporaryFolderOverride tmpdir(m_folder.Path() / "tmp");
    const std::filesystem::path own =
        ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId());
    std::filesystem::create_directory(own);
    std::filesystem::permissions(
        own, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
    std::string error;
    EXPECT_FALSE(LibraryCopy::CopiesFolder(error).empty()) << error;
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
}
#endif

} // namespace
