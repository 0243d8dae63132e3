// Private log files: created for the owner only, anything else refused.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>

#include <utility>
#include <vector>
#endif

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

#ifdef _WIN32
// The access list of a file: whether it is protected, and its entries as
// (allowed, the process's user) pairs.
struct FileAcl {
    bool bRead = false;
    bool bProtected = false;
    std::vector<std::pair<bool, bool>> entries;
};

FileAcl ReadAcl(const fs::path &path)
{
    FileAcl out;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.string().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return out;
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<BYTE> user(256);
    DWORD size = static_cast<DWORD>(user.size());
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    PSID me = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    out.bRead = dacl != nullptr;
    out.bProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        GetAce(dacl, i, &ace);
        const auto *header = static_cast<ACE_HEADER *>(ace);
        const bool allowed = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        const auto *entry = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        out.entries.emplace_back(allowed, EqualSid(const_cast<DWORD *>(&entry->SidStart), me) != 0);
    }
    LocalFree(descriptor);
    return out;
}

// Wine answers security queries of files from their Unix mode bits, not from
// the list a program set.
bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// New and existing log files alike: one entry, for the process's user.
TEST_F(PrivateFileTest, FileGrantsItsOwnerOnlyOnWindows)
{
    const fs::path fresh = m_folder / "fresh.log";
    const fs::path existing = m_folder / "existing.log";
    std::ofstream(existing, std::ios::binary) << "before\r\n";
    for (const fs::path &path : {fresh, existing}) {
        SCOPED_TRACE(path.string());
        uint32_t error = 1;
        std::FILE *file = ZyPort::OpenPrivateAppend(path.string().c_str(), &error);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fputs("line\r\n", file), 0);
        std::fclose(file);
        const FileAcl acl = ReadAcl(path);
        ASSERT_TRUE(acl.bRead);
        if (UnderWine())
            continue; // Wine keeps no access lists of files; it shows the Unix mode
        EXPECT_TRUE(acl.bProtected);
        EXPECT_EQ(acl.entries, (std::vector<std::pair<bool, bool>>{{true, true}}));
    }
    std::ifstream in(existing, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "before\r\nline\r\n");
}
#endif

} // namespace
