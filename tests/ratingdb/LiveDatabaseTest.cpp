// The database a library rates from while its file is changed under it: in
// place, cut short, half-written, damaged, removed or renamed over. Every
// rating comes from the last database that verified, a database held keeps
// rating whole, and a complete new file takes over at the next look. Both
// kinds of snapshot: a shared file in a snapshot folder, a copy in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Compiler.h"
#include "DatabaseSnapshot.h"
#include "RatingDbSupport.h"
#include "ZyPort/FileMark.h"
#include "ZyPort/System.h"

namespace {

using Zidarir::LiveDatabase;
using Zidarir::RatingDbFile;

// A compiled database rating casino.example with `code`, and `filler` other
// names so that the two databases differ in size.
std::string Compiled(const std::filesystem::path &root, const std::string &code, int filler)
{
    std::filesystem::create_directories(root / "c");
    WriteBytes(root / "categories.map", "c = " + code + "\n");
    std::string domains = "casino.example\n";
    // A filler of 3000 adds filler0.example to filler2999.example; with 0 the loop is skipped and
    // casino.example stands alone.
    for (int i = 0; i < filler; ++i)
        domains += "filler" + std::to_string(i) + ".example\n";
    WriteBytes(root / "c" / "domains", domains);
    Zidarir::CompileReport report;
    std::string error;
    const auto out = root / "out.zrdb";
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function
    // and this one returns the bytes.
    EXPECT_TRUE(Zidarir::CompileTree(root.string(), (root / "categories.map").string(),
                                     out.string(), report, &error))
        << error;
    return ReadBytes(out);
}

// "4A", "27", or "-" for no rating.
std::string RateCasino(const std::shared_ptr<const RatingDbFile> &file)
{
    Zidarir::CategorySet set;
    // The host is rated through its listed parent casino.example. Compiled maps one folder to one
    // code, so any count but 1 means a wrong rating and gives "-", as a missing file does.
    if (!file || !file->Db().Rate("www.casino.example", "/", set) || set.count != 1)
        return "-";
    return Zidarir::CategoryCodeText(set.codes[0]);
}

size_t CountFiles(const std::filesystem::path &folder, const std::string &extension)
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == extension ? 1 : 0;
    return count;
}

// Sets up two databases that tell themselves apart by rating: small gives casino.example "4A",
// large gives it "27". The source file starts as small, and a test changes it and then asks which
// code comes back.
struct LiveFixture : ::testing::Test {
    void SetUp() override
    {
        small = Compiled(work.Path() / "small", "4A", 0);
        large = Compiled(work.Path() / "large", "27", 3000);
        // With this margin even half of large is more than twice as long as small, so a
        // half-finished copy cannot be told from a whole file by being shorter than the old one.
        ASSERT_LT(small.size() * 4, large.size());
        std::filesystem::create_directories(work.Path() / "snapshots");
        WriteBytes(source, small);
    }

    // The snapshot folder of the mode under test (empty: copies in memory).
    std::string Folder() const
    {
        return inFolder ? (work.Path() / "snapshots").string() + "/" : std::string();
    }

    // The check interval is 1000 on the clock that the tests pass to Start and Current, so no test
    // has to wait. The callback keeps a pointer to the fixture, which must outlive the database.
    std::unique_ptr<LiveDatabase> Make()
    {
        return std::make_unique<LiveDatabase>(
            source.string(), Folder(), 1000,
            [this](const std::string &problem) { reports.push_back(problem); });
    }

    bool inFolder = true;
    CTempFolder work{"zylive"};
    // Must stay declared after work, whose path it uses while the fixture is being constructed.
    std::filesystem::path source = work.Path() / "live.zrdb";
    std::string small, large;
    std::vector<std::string> reports;
};

struct LiveDatabaseTest : LiveFixture, ::testing::WithParamInterface<bool> {
    void SetUp() override
    {
        // Folder() reads this flag when Make() runs, so it has to be set before a test body
        // creates its first database.
        inFolder = GetParam();
        LiveFixture::SetUp();
    }
};

TEST_P(LiveDatabaseTest, AChangeInPlaceServesTheLastVerifiedDatabaseUntilTheNewOneIsWhole)
{
    std::string flipped = large;
    // Flips the lowest bit of one byte in the middle: the length and the beginning stay right, so
    // only a check of the content can refuse the file.
    flipped[large.size() / 2] = static_cast<char>(flipped[large.size() / 2] ^ 0x01);
    const struct {
        const char *name;
        std::function<void()> change; // leaves the file unusable
    } cases[] = {
        {"truncated to 100 bytes", [&] { std::filesystem::resize_file(source, 100); }},
        {"truncated to nothing", [&] { std::filesystem::resize_file(source, 0); }},
        {"the larger one half copied in place",
         [&] { WriteBytes(source, large.substr(0, large.size() / 2)); }},
        {"the larger one whole but for one byte", [&] { WriteBytes(source, flipped); }},
        {"a header and zeros",
         [&] { WriteBytes(source, large.substr(0, 64) + std::string(500, '\0')); }},
        {"removed", [&] { std::filesystem::remove(source); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from a good small file and an empty report list, since the case
        // before changed both.
        WriteBytes(source, small);
        reports.clear();
        auto live = Make();
        std::string why;
        ASSERT_TRUE(live->Start(0, &why)) << why;
        // Keeps a reference of its own to the database loaded at the start, to show below that
        // later changes of the source do not reach it.
        const auto held = live->Current(0);
        ASSERT_EQ(RateCasino(held), "4A");

        c.change();
        // The database held and the one in force both rate whole.
        EXPECT_EQ(RateCasino(held), "4A");
        EXPECT_EQ(RateCasino(live->Current(1000)), "4A");
        EXPECT_EQ(RateCasino(live->Current(2000)), "4A");
        // The looks at 1000 and 2000 both met the same unusable file, yet one report is expected:
        // a lasting problem is not repeated at each look.
        ASSERT_EQ(reports.size(), 1u);

        // The copy is finished in place: in force at the next look.
        WriteBytes(source, large);
        EXPECT_EQ(RateCasino(live->Current(2500)), "4A"); // not looked at yet
        // The last look was at 2000, so 2500 is only 500 later and still gives the old rating; at
        // 3000 the full interval has passed and the new file is read.
        EXPECT_EQ(RateCasino(live->Current(3000)), "27");
        EXPECT_EQ(RateCasino(held), "4A");
        // And a smaller one copied over it in place.
        WriteBytes(source, small);
        EXPECT_EQ(RateCasino(live->Current(4000)), "4A");
    }
}

TEST_P(LiveDatabaseTest, AFileRenamedOverTheSourceTakesOverAtTheNextLook)
{
    auto live = Make();
    std::string why;
    ASSERT_TRUE(live->Start(0, &why)) << why;
    // As the compiler replaces a database: beside it, then renamed over it.
    const auto beside = work.Path() / "live.zrdb.new";
    WriteBytes(beside, large);
    std::filesystem::rename(beside, source);
    // One tick short of the interval, so the renamed file is not noticed yet.
    EXPECT_EQ(RateCasino(live->Current(999)), "4A");
    EXPECT_EQ(RateCasino(live->Current(1000)), "27");
    // A rename shows either the old file or the new one, never a partial copy, so there is nothing
    // to report.
    EXPECT_TRUE(reports.empty());
}

TEST_P(LiveDatabaseTest, ADatabaseUnusableAtTheStartIsRefusedWithItsReasonAndTakenOnceWhole)
{
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {small.substr(0, 100),
         "truncated: 100 bytes, the header says " + std::to_string(small.size())},
        {"a text file, not a rating database, longer than a header: 0123456789abcdef",
         "not a rating database (bad magic)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        WriteBytes(source, c.bytes);
        std::string why;
        // The refused object is a temporary and ends with this statement; the retry below uses a
        // new one on the repaired file.
        EXPECT_FALSE(Make()->Start(0, &why));
        EXPECT_EQ(why, c.reason);
        WriteBytes(source, small);
        auto live = Make();
        ASSERT_TRUE(live->Start(0, &why)) << why;
        EXPECT_EQ(RateCasino(live->Current(0)), "4A");
    }
}

TEST_P(LiveDatabaseTest, RatersOnSeveralThreadsGetOneWholeDatabaseOrTheOtherWhileTheFileIsRewritten)
{
    // An interval of 0 makes a look due at every call, for the most overlap with the writer. The
    // callback does nothing because the one in Make() appends to a plain vector, which has no lock
    // for several threads.
    auto live =
        std::make_unique<LiveDatabase>(source.string(), Folder(), 0, [](const std::string &) {});
    std::string why;
    ASSERT_TRUE(live->Start(0, &why)) << why;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, rated{0};
    // From here to the joins no fatal assertion may be used: it would return early and destroy
    // threads still joinable, which terminates the program.
    std::vector<std::thread> raters;
    for (int t = 0; t < 4; ++t) {
        raters.emplace_back([&] {
            // Each thread counts its own time, so the database may be given a smaller value after
            // a larger one from another thread.
            for (uint32_t now = 1; !stop.load(); ++now) {
                const std::string got = RateCasino(live->Current(now));
                // The conditional picks one of the two counters and the increment applies to it;
                // "-", for no rating, counts as wrong.
                ++(got == "4A" || got == "27" ? rated : wrong);
            }
        });
    }
    // In place, cut short, half-written and whole, again and again.
    for (int round = 0; round < 30; ++round) {
        // Round 0 writes large over the initial small, round 1 small again, so each round changes
        // the content.
        const std::string &next = round % 2 == 0 ? large : small;
        WriteBytes(source, next.substr(0, next.size() / 2));
        std::filesystem::resize_file(source, 100);
        WriteBytes(source, next);
    }
    // Must come before the joins, as the raters loop until they see it.
    stop = true;
    for (auto &t : raters)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without at least one rating, zero wrong ones would prove nothing.
    EXPECT_GT(rated.load(), 0);
}

// Runs each parameterised test twice, with true for snapshots in a folder and false for copies in
// memory.
INSTANTIATE_TEST_SUITE_P(Snapshots, LiveDatabaseTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "InAFolder" : "InMemory"; });

using SharedSnapshot = LiveFixture;

// Uses the plain fixture, where inFolder keeps its default of true, so both libraries are given
// the same snapshot folder.
TEST_F(SharedSnapshot, LibrariesOfOneSourceMapOneFileAndTheEarlierOneGoes)
{
    const auto folder = work.Path() / "snapshots";
    auto first = Make();
    auto second = Make();
    std::string why;
    ASSERT_TRUE(first->Start(0, &why)) << why;
    ASSERT_TRUE(second->Start(0, &why)) << why;
    const std::string before = first->SnapshotPath();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(second->SnapshotPath(), before);
    EXPECT_EQ(CountFiles(folder, ".zrdb"), 1u);

    const auto beside = work.Path() / "live.zrdb.new";
    WriteBytes(beside, large);
    std::filesystem::rename(beside, source);
    EXPECT_EQ(RateCasino(first->Current(1000)), "27");
    // Each library changes over at its own look. Only after this second one has both left the old
    // snapshot, which is why the count of one file is checked below and not between the two.
    EXPECT_EQ(RateCasino(second->Current(1000)), "27");
    EXPECT_NE(first->SnapshotPath(), before);
    EXPECT_EQ(second->SnapshotPath(), first->SnapshotPath());
    EXPECT_EQ(ReadBytes(first->SnapshotPath()), large);
    EXPECT_EQ(CountFiles(folder, ".zrdb"), 1u);
    EXPECT_EQ(CountFiles(folder, ".part"), 0u);
}

TEST_F(SharedSnapshot, ADamagedFileOfTheSnapshotsNameIsReplaced)
{
    std::string why;
    std::string path;
    {
        // The scope ends the first library before its snapshot is overwritten, so the second start
        // meets a damaged file that no library here holds.
        auto live = Make();
        ASSERT_TRUE(live->Start(0, &why)) << why;
        path = live->SnapshotPath();
    }
    // One byte short under the right name: finding the name is not enough, the content has to be
    // checked before the file is reused.
    WriteBytes(path, small.substr(0, small.size() - 1));
    auto live = Make();
    ASSERT_TRUE(live->Start(0, &why)) << why;
    EXPECT_EQ(live->SnapshotPath(), path);
    EXPECT_EQ(RateCasino(live->Current(0)), "4A");
    // The path is unchanged but the missing byte is back, so the snapshot was written again from
    // the source.
    EXPECT_EQ(ReadBytes(path), small);
}

// A snapshot goes with its last user, whichever it is: four databases taken
// one after the other by four users leave nothing once the users end.
TEST_F(SharedSnapshot, TheLastUserOfASnapshotRemovesIt)
{
    const auto folder = work.Path() / "snapshots";
    std::string why;
    std::vector<std::unique_ptr<LiveDatabase>> users;
    for (int version = 0; version < 4; ++version) {
        WriteBytes(work.Path() / "next.zrdb",
                   Compiled(work.Path() / ("v" + std::to_string(version)), "4A", version * 10));
        std::filesystem::rename(work.Path() / "next.zrdb", source);
        users.push_back(Make());
        ASSERT_TRUE(users.back()->Start(0, &why)) << why;
    }
    users.push_back(Make());
    ASSERT_TRUE(users.back()->Start(0, &why)) << why; // shares the fourth
    EXPECT_EQ(CountFiles(folder, ".zrdb"), 4u);
    const std::string shared = users.back()->SnapshotPath();
    users.pop_back();
    EXPECT_TRUE(std::filesystem::exists(shared)) << "the other user still maps it";
    // A rating under way keeps the one it holds while its user moves on.
    auto held = users[0]->Current(0);
    WriteBytes(work.Path() / "next.zrdb", large);
    std::filesystem::rename(work.Path() / "next.zrdb", source);
    const std::string before = users[0]->SnapshotPath();
    EXPECT_EQ(RateCasino(users[0]->Current(1000)), "27");
    EXPECT_TRUE(std::filesystem::exists(before));
    EXPECT_EQ(RateCasino(held), "4A");
    users.clear();
    EXPECT_EQ(CountFiles(folder, ".zrdb"), 1u) << "the one the rating holds stays";
    held.reset();
    EXPECT_EQ(CountFiles(folder, ".zrdb"), 0u);
    EXPECT_EQ(CountFiles(folder, ".part"), 0u);
}

// A start sweeps what users that were killed left: snapshots nobody marks and
// copies under way whose writers are gone; what a live process uses stays.
TEST_F(SharedSnapshot, AStartSweepsWhatKilledUsersLeft)
{
    const auto folder = work.Path() / "snapshots";
    const auto file = [&](const std::string &name) {
        WriteBytes(folder / name, small);
        return folder / name;
    };
    const auto left = file("00000001-0000000000000000.zrdb");
    const auto used = file("00000002-0000000000000000.zrdb");
    ZyPort::FileMark user;
    ASSERT_TRUE(user.Share(used.string()));
    // No system gives this id (Linux ids stay below 2^22, Windows' are multiples of 4).
    const auto cut = file(".00000003.2147483646.1.part");
    const auto writing = file(".00000004." + std::to_string(ZyPort::GetProcessId()) + ".1.part");
    const auto other = file("notes.txt");
    Zidarir::SweepSnapshots(Folder());
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(used));
    EXPECT_FALSE(std::filesystem::exists(cut));
    EXPECT_TRUE(std::filesystem::exists(writing));
    EXPECT_TRUE(std::filesystem::exists(other));
    user.Release();
    Zidarir::SweepSnapshots(Folder());
    EXPECT_FALSE(std::filesystem::exists(used));
}

} // namespace
