// Dynamic loading, the program's own file and path helpers.
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/Module.h"
#include "ZyPort/Types.h"

namespace {

bool IsWindowsStyle() { return ZyPort::PathSeparator() == '\\'; }

bool IsAbsolute(const std::string &path)
{
    if (IsWindowsStyle()) {
        return (path.size() > 2 && path[1] == ':' && path[2] == '\\') || path.rfind("\\\\", 0) == 0;
    }
    return !path.empty() && path[0] == '/';
}

TEST(Module, OwnFileIsAbsoluteAndItsFolderEndsWithTheSeparator)
{
    uint32_t error = 1;
    const std::string path = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error);
    ASSERT_EQ(error, ZyPort::kErrSuccess);
    EXPECT_TRUE(IsAbsolute(path)) << path;
    EXPECT_EQ(std::string(ZyPort::FindFileName(path.c_str())).rfind("port_test", 0), 0u) << path;

    const std::string shortPath = ZyPort::GetShortPath(path, &error);
    ASSERT_EQ(error, ZyPort::kErrSuccess);
    const std::string folder = ZyPort::SplitDriveAndFolder(shortPath);
    ASSERT_FALSE(folder.empty()) << shortPath;
    EXPECT_EQ(folder.back(), ZyPort::PathSeparator());
    EXPECT_EQ(shortPath.rfind(folder, 0), 0u);
    EXPECT_TRUE(IsAbsolute(folder)) << folder;
}

TEST(Module, SplitDriveAndFolderOfABareNameIsEmpty)
{
    EXPECT_EQ(ZyPort::SplitDriveAndFolder("engine.dll"), "");
}

TEST(Module, LoadFailuresCarryAnError)
{
    uint32_t error = 0;
    const std::string folder =
        ZyPort::SplitDriveAndFolder(ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), nullptr));
    const std::string missing = folder + ZyPort::SharedLibraryFileName("ZyPortNoSuchLibrary");
    EXPECT_EQ(ZyPort::LoadLibraryFile(missing.c_str(), &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrModNotFound);

    EXPECT_EQ(ZyPort::LoadLibraryFile(nullptr, &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrBadArguments);

    EXPECT_EQ(ZyPort::GetProcAddr(nullptr, "x", &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrInvalidHandle);
    EXPECT_FALSE(ZyPort::FreeLibraryHandle(nullptr, &error));
}

TEST(Module, SystemLibraryBindsByName)
{
    // A library every process of the platform has.
    const char *library = IsWindowsStyle() ? "kernel32.dll" : "libc.so.6";
    const char *entry = IsWindowsStyle() ? "GetTickCount" : "getpid";
    uint32_t error = 1;
    ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(library, &error);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(error, ZyPort::kErrSuccess);

    EXPECT_NE(ZyPort::GetProcAddr(module, entry, &error), nullptr);
    EXPECT_EQ(ZyPort::GetProcAddr(module, "ZyPortNoSuchEntry", &error), nullptr);
    EXPECT_EQ(error, ZyPort::kErrProcNotFound);

    EXPECT_TRUE(ZyPort::FreeLibraryHandle(module, &error));
}

TEST(Module, FindFileNameTakesTheLastComponent)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {".\\src\\a.cpp", "a.cpp"},
        {"C:\\app\\engine.dll", "engine.dll"},
        {"src/lib/b.cpp", "b.cpp"},
        {"plain.cpp", "plain.cpp"},
        {"dir\\sub\\", "sub\\"}, // a trailing separator stays with the last part
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(ZyPort::FindFileName(c.path), c.name) << c.path;
    }
    const char16_t wide[] = u".\\src\\wide.cpp";
    EXPECT_EQ(std::u16string(ZyPort::FindFileNameW(wide)), u"wide.cpp");
}

// The words of an error are the system's own, for every code the layer
// reports (never its number alone), and one code reads alike wherever it
// came from.
TEST(SystemErrorText, GivesTheSystemsWords)
{
    for (const uint32_t code : {2u, 3u, 4u, 5u, 6u, 8u, 87u, 112u, 183u, 206u}) {
        const std::string text = ZyPort::SystemErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find("system error"), std::string::npos) << code << ": " << text;
    }
    EXPECT_NE(ZyPort::SystemErrorText(2), ZyPort::SystemErrorText(5));
}

} // namespace
