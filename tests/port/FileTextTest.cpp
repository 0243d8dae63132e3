// Whole small files: bounded reads with readable reasons, owner-only
// replacement in one step, and the stamp that tells a rewritten file.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;

class FileTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("zyport_filetext_" + std::to_string(ZyPort::GetProcessId()));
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

} // namespace
