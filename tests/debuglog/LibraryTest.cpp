// Loading a library and binding its entry points by name.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ZyCommon/Library.h"
#include "ZyCommon/ZyDbgLibrary.h"

namespace {

namespace fs = std::filesystem;

// Without ZYPE_BIN_DIR the bare name is returned. For the fs::exists check further down this means
// the working directory.
std::string BinFile(const char *name)
{
    const char *binDir = std::getenv("ZYPE_BIN_DIR");
    return binDir != nullptr ? (fs::path(binDir) / name).string() : std::string(name);
}

// Adds no entry points of its own, so the tests can check Load, Bind and Unload of the base class
// separately.
class PlainLibrary : public ZyCommon::Library::Base {};

TEST(Library, LoadErrors)
{
    PlainLibrary library;
    uint32_t error = 0;
    EXPECT_FALSE(library.Load(nullptr, false, &error));
    EXPECT_EQ(error, 160u);

    // Cleared because the call before left 160 in it, which would satisfy the check for a nonzero
    // error.
    error = 0;
    EXPECT_FALSE(library.Load(BinFile("NoSuchLibrary.dll").c_str(), true, &error));
    EXPECT_NE(error, 0u);
    EXPECT_FALSE(library.IsLoaded());

    ASSERT_TRUE(library.Load(BinFile("ZyQelDbg.dll").c_str(), false, &error));
    EXPECT_EQ(error, 0u);
    // An object holds one library at a time: a second Load is refused, even for the same file, and
    // the first library stays loaded.
    EXPECT_FALSE(library.Load(BinFile("ZyQelDbg.dll").c_str(), false, &error));
    EXPECT_EQ(error, 5010u);
    EXPECT_TRUE(library.IsLoaded());
}

TEST(Library, BindErrors)
{
    PlainLibrary library;
    // Starts as a valid pointer, so that the null check below proves that a failed Bind clears it.
    void *address = &library;
    uint32_t error = 0;
    EXPECT_FALSE(library.Bind(&address, "ZyDbgTrace", &error));
    EXPECT_EQ(error, 6u);
    EXPECT_EQ(address, nullptr);

    ASSERT_TRUE(library.Load(BinFile("ZyQelDbg.dll").c_str(), false, nullptr));
    EXPECT_FALSE(library.Bind(nullptr, "ZyDbgTrace", &error));
    EXPECT_EQ(error, 160u);
    EXPECT_FALSE(library.Bind(&address, nullptr, &error));
    EXPECT_EQ(error, 160u);
    EXPECT_FALSE(library.Bind(&address, "NoSuchEntry", &error));
    EXPECT_NE(error, 0u);
    EXPECT_TRUE(library.Bind(&address, "ZyDbgTrace", &error));
    EXPECT_NE(address, nullptr);

    EXPECT_TRUE(library.Unload(&error));
    // Unloading twice gives the same error 6 as binding before any Load.
    EXPECT_FALSE(library.Unload(&error));
    EXPECT_EQ(error, 6u);
}

TEST(Library, DebugLibraryBindsAllFive)
{
    ZyCommon::Library::ZyDbg library;
    // Load of this class also binds the entry points, so the test makes no Bind call.
    ASSERT_TRUE(library.Load(BinFile("ZyQelDbg.dll").c_str(), false, nullptr));
    EXPECT_TRUE(library.IsBound());
    EXPECT_NE(library.m_pfnInitialize, nullptr);
    EXPECT_NE(library.m_pfnTrace, nullptr);
    EXPECT_NE(library.m_pfnGetDebugConfig, nullptr);
    EXPECT_NE(library.m_pfnUninitialize, nullptr);
    EXPECT_NE(library.m_pfnSetDebugConfig, nullptr);
    EXPECT_TRUE(library.Unload(nullptr));
    EXPECT_FALSE(library.IsBound());
    // The pointer must be cleared on Unload, as the address it held lies in a library that may be
    // gone.
    EXPECT_EQ(library.m_pfnTrace, nullptr);
}

TEST(Library, LibraryWithoutTheEntryPointsFailsButStaysLoaded)
{
    const std::string other = BinFile("Zidarir.dll");
    if (!fs::exists(other)) {
        GTEST_SKIP() << "no " << other;
    }
    ZyCommon::Library::ZyDbg library;
    uint32_t error = 0;
    EXPECT_FALSE(library.Load(other.c_str(), false, &error));
    EXPECT_NE(error, 0u);
    // A false result from Load does not mean that nothing is loaded: when only the binding fails,
    // the caller still has to call Unload.
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_FALSE(library.IsBound());
    EXPECT_EQ(library.m_pfnInitialize, nullptr);
    EXPECT_TRUE(library.Unload(nullptr));
}

} // namespace
