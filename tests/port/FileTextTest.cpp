// Whole small files: bounded reads with readable reasons, owner-only
// replacement in one step, and the stamp that tells a rewritten file.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;

// Runs whole-file reads, private writes, file stamps and the owner checks on state files against
// real files. Each test starts with an empty temporary folder; Path and Write name and fill files
// in it, and the ZyPort calls get those paths as strings. Refusals are judged by the returned
// flag, the reason text and, in several reads, an emptied output. Checks of permission bits and
// symbolic links run only where the path separator is a slash.
class FileTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("zyport_filetext_" + std::to_string(ZyPort::GetProcessId()));
        // The name holds only the process id, so a folder left under a reused id is cleared first;
        // the test that counts directory entries needs an empty start.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const char *name) const { return (m_folder / name).string(); }
    void Write(const char *name, const std::string &text) const
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    fs::path m_folder;
};

TEST_F(FileTextTest, ReadsWholeFilesWithinTheLimit)
{
    Write("a.conf", std::string("x\0y\n", 4));
    Write("big.conf", std::string(70000, 'b'));
    const struct {
        std::string path;
        // Rows that succeed give the exact file size here, because the loop compares the text's
        // length with the limit: 4 bytes pass a limit of 4 and fail one of 3.
        size_t limit;
        bool ok;
        const char *reason; // start of the reason
    } cases[] = {
        {Path("a.conf"), 4, true, ""},
        {Path("a.conf"), 3, false, "larger than 3 bytes"},
        {Path("big.conf"), 70000, true, ""},
        {Path("big.conf"), 69999, false, "larger than 69999 bytes"},
        {m_folder.string(), 100, false, "is a directory"},
        {Path("missing.conf"), 100, false, "No such file"},
    };
    for (const auto &c : cases) {
        std::string text = "stale";
        std::string reason;
        EXPECT_EQ(ZyPort::ReadTextFile(c.path, c.limit, text, reason), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(text.size(), c.limit) << c.path;
        } else {
            EXPECT_TRUE(text.empty()) << c.path;
            // rfind with position 0 is a prefix test. The missing-file reason begins with the
            // system's own wording, so off POSIX it only has to be non-empty.
            if (ZyPort::PathSeparator() == '/' || std::string(c.reason).rfind("No", 0) != 0)
                EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.path << ": " << reason;
            else
                EXPECT_FALSE(reason.empty());
        }
    }
}

TEST_F(FileTextTest, ReplacesInOneStepForTheOwnerOnly)
{
    const std::string path = Path("copy");
    std::string reason;
    uint64_t none = 0;
    EXPECT_FALSE(ZyPort::FileStamp(path, none));
    EXPECT_FALSE(ZyPort::PathExists(path));
    ASSERT_TRUE(ZyPort::WritePrivateTextFile(path, "first", reason)) << reason;
    uint64_t first = 0;
    ASSERT_TRUE(ZyPort::FileStamp(path, first));
    // 5 bytes become 14, so the stamps are not asked to tell apart two quick writes of equal
    // length.
    ASSERT_TRUE(ZyPort::WritePrivateTextFile(path, "second, longer", reason)) << reason;
    uint64_t second = 0;
    ASSERT_TRUE(ZyPort::FileStamp(path, second));
    EXPECT_NE(first, second);
    std::string text;
    ASSERT_TRUE(ZyPort::ReadTextFile(path, 100, text, reason)) << reason;
    EXPECT_EQ(text, "second, longer");
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(m_folder))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
    if (ZyPort::PathSeparator() == '/') {
        const auto perms = fs::status(path).permissions();
        EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(ZyPort::WritePrivateTextFile(Path("no/such/folder/copy"), "x", reason));
    EXPECT_FALSE(reason.empty());
}

// A file rewritten in place (truncated, then written again, as `cp` and
// `cat >` do) while it is read: a read that succeeds holds what the file held
// at one moment (a whole text, or the part written so far, which the
// configuration's own checks refuse), never pieces of two texts.
TEST_F(FileTextTest, NeverReturnsAFileCaughtWhileItIsRewritten)
{
    const std::string path = Path("live.conf");
    const std::string a(4u << 20, 'a');
    const std::string b(3u << 20, 'b');
    Write("live.conf", a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The file starts as a, so round 0 writes b; the round limit ends the thread even if stop
        // is never set.
        for (int round = 0; !stop.load() && round < 20000; ++round) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string &text = round % 2 == 0 ? b : a;
            for (size_t at = 0; at < text.size(); at += 4096)
                out.write(text.data() + at,
                          static_cast<std::streamsize>(std::min<size_t>(4096, text.size() - at)));
        }
    });
    int whole = 0;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string text, reason;
        if (ZyPort::ReadTextFile(path, 8u << 20, text, reason)) {
            ++whole;
            // The first byte tells which text to compare with. 8192 times b is a prefix of the 3
            // MiB text and passes; b bytes followed by a fail. An empty read, taken just after
            // truncation, counts as a prefix of either.
            const std::string &of = !text.empty() && text.front() == 'b' ? b : a;
            const bool part = text.size() <= of.size() && of.compare(0, text.size(), text) == 0;
            EXPECT_TRUE(part) << "a read of " << text.size() << " bytes mixes the two texts";
            // Leaves the loop but not the test: the writer must still be stopped and joined, since
            // destroying a joinable std::thread terminates the program.
            if (!part)
                break;
        } else {
            ++refused;
            EXPECT_TRUE(text.empty());
        }
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(whole + refused, 1000);
}

TEST_F(FileTextTest, ReadsStateFilesOnlyAsTheirOwnersOwn)
{
    Write("copy", "kept");
    std::string text, reason;
    ASSERT_TRUE(ZyPort::ReadStateTextFile(Path("copy"), 100, text, reason)) << reason;
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(ZyPort::ReadStateTextFile(Path("missing"), 100, text, reason));
    // Neither folder level exists yet, so the call has to create the parent as well.
    const std::string state = (m_folder / "state" / "zype").string();
    ASSERT_TRUE(ZyPort::EnsureStateFolder(state, reason)) << reason;
    ASSERT_TRUE(ZyPort::EnsureStateFolder(state, reason)) << reason; // accepted as it is
    EXPECT_FALSE(ZyPort::EnsureStateFolder(Path("copy"), reason));
    EXPECT_EQ(reason, "is not a directory");
    if (ZyPort::PathSeparator() != '/')
        return;
    EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_symlink(Path("copy"), Path("link"));
    EXPECT_FALSE(ZyPort::ReadStateTextFile(Path("link"), 100, text, reason));
    EXPECT_EQ(reason, "is a symbolic link");
    EXPECT_TRUE(text.empty());
    // The target was accepted under its own path above, so only the link can cause the refusal.
    fs::create_directory_symlink(state, Path("folder-link"));
    EXPECT_FALSE(ZyPort::EnsureStateFolder(Path("folder-link"), reason));
    EXPECT_EQ(reason, "is a symbolic link");
    // The same file was read successfully at the start, so the added group bit is what turns it
    // away.
    fs::permissions(Path("copy"), fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(ZyPort::ReadStateTextFile(Path("copy"), 100, text, reason));
    EXPECT_EQ(reason, "is writable by other users");
    fs::permissions(state, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(ZyPort::EnsureStateFolder(state, reason));
    EXPECT_EQ(reason, "is writable by other users");
}

} // namespace
