// Private log files: created for the owner only, anything else refused.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/File.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace {

namespace fs = std::filesystem;

bool IsPosix() { return ZyPort::PathSeparator() == '/'; }

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() /
                   ("zyport_file_" + std::to_string(ZyPort::GetProcessId()) + "_" + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Null and error 5 expected.
    static void ExpectRefused(const fs::path &path)
    {
        uint32_t error = 0;
        std::FILE *file = ZyPort::OpenPrivateAppend(path.string().c_str(), &error);
        EXPECT_EQ(file, nullptr) << path;
        EXPECT_EQ(error, ZyPort::kErrAccessDenied) << path;
        if (file != nullptr) {
            std::fclose(file);
        }
    }

    fs::path m_folder;
};

TEST_F(PrivateFileTest, NewFileIsTheOwnersAndAppends)
{
    const fs::path path = m_folder / "a.log";
    for (const char *text : {"one\r\n", "two\r\n"}) {
        uint32_t error = 1;
        std::FILE *file = ZyPort::OpenPrivateAppend(path.string().c_str(), &error);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(error, ZyPort::kErrSuccess);
        std::fputs(text, file);
        std::fclose(file);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "one\r\ntwo\r\n");
    if (IsPosix()) {
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(PrivateFileTest, RefusesWhatIsNoPlainFile)
{
    ExpectRefused("");
    ExpectRefused(m_folder);
    uint32_t error = 0;
    EXPECT_EQ(ZyPort::OpenPrivateAppend(nullptr, &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrAccessDenied);
}

// A FIFO without a reader would block the opening writer: it is refused at once.
TEST_F(PrivateFileTest, RefusesAFifoWithoutWaiting)
{
    if (!IsPosix()) {
        GTEST_SKIP() << "no FIFOs in the file system";
    }
    const fs::path fifo = m_folder / "fifo.log";
    if (std::system(("mkfifo '" + fifo.string() + "'").c_str()) != 0 || !fs::is_fifo(fifo)) {
        GTEST_SKIP() << "mkfifo is not available";
    }
    ExpectRefused(fifo);
}

// A file that another user placed where the log goes (a shared temporary folder)
// is never written, even by a process that could take its permissions away.
TEST_F(PrivateFileTest, RefusesAFileOfAnotherOwner)
{
    bool isRoot = false;
    if (!IsPosix() || !ZyPort::CheckWellKnownGroupMembership(22, isRoot, nullptr) || !isRoot) {
        GTEST_SKIP() << "needs a POSIX superuser to give a file away";
    }
    const fs::path path = m_folder / "foreign.log";
    std::ofstream(path) << "planted\n";
    fs::permissions(path, fs::perms::all, fs::perm_options::replace);
    if (std::system(("chown 65534 '" + path.string() + "'").c_str()) != 0) {
        GTEST_SKIP() << "chown is not available";
    }
    ExpectRefused(path);
    // Left as it was found.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::all);
}

} // namespace
