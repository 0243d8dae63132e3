// The module's folder, version tests and the service-session test.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ZyCommon/Utility.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;

TEST(ApplicationPath, IsTheFolderOfTheModule)
{
    uint32_t error = 0;
    // The test asks for the full path of its own module and then looks for that file name in the
    // folder it got, which holds wherever the build puts the binary.
    const std::string self = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error);
    ASSERT_FALSE(self.empty());
    const std::string folder = ZyCommon::GetApplicationPath(ZyPort::GetOwnModule());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), ZyPort::PathSeparator());
    EXPECT_TRUE(fs::exists(fs::path(folder) / fs::path(self).filename())) << folder;
}

TEST(ApplicationPath, EmptyForAnUnknownModule)
{
    // The number is no handle of a loaded module; the answer is an empty path.
    EXPECT_EQ(ZyCommon::GetApplicationPath(reinterpret_cast<ZyPort::ModuleHandle>(16)), "");
}

TEST(OsVersion, AnswersAgree)
{
    // Exactly one platform family.
    EXPECT_NE(ZyCommon::IsOSVersion(0), ZyCommon::IsOSVersion(1));
    EXPECT_EQ(ZyCommon::IsOSVersion(1), ZyCommon::IsOS(ZyCommon::kIsOsNt));
    EXPECT_EQ(ZyCommon::IsOSVersion(5), ZyCommon::IsOS(ZyCommon::kIsOsNt6OrLater));
    // Version 5 includes 4 and excludes 2. In the same way the later system passes each "or later"
    // test but not the one for exactly 5.0.
    if (ZyCommon::IsOSVersion(5)) {
        EXPECT_TRUE(ZyCommon::IsOSVersion(4));
        EXPECT_FALSE(ZyCommon::IsOSVersion(2));
        EXPECT_TRUE(ZyCommon::IsOS(ZyCommon::kIsOsNt5OrLater));
        EXPECT_TRUE(ZyCommon::IsOS(ZyCommon::kIsOsNt51OrLater));
        EXPECT_FALSE(ZyCommon::IsOS(ZyCommon::kIsOsNt50));
    }
    EXPECT_NE(ZyCommon::IsOS(ZyCommon::kIsOsWorkstation), ZyCommon::IsOS(ZyCommon::kIsOsServer));
    EXPECT_FALSE(ZyCommon::IsOSVersion(6));
    EXPECT_FALSE(ZyCommon::IsOS(14));
    // The questions 6 and 14 above are answered with false and leave no error behind.
    EXPECT_EQ(ZyCommon::GetLastOSError(), 0u);
}

TEST(ServiceSession, FollowsTheSessionId)
{
    bool isService = true;
    // Starts at 99 so that the 0 below proves the call wrote it.
    uint32_t error = 99;
    ASSERT_TRUE(ZyCommon::IsServiceSession(isService, &error));
    EXPECT_EQ(error, 0u);
    ASSERT_TRUE(ZyCommon::IsOS(ZyCommon::kIsOsNt6OrLater));
    uint32_t sessionId = 99;
    ASSERT_TRUE(ZyCommon::GetSessionId(sessionId, nullptr));
    // The service session is the one with number 0.
    EXPECT_EQ(isService, sessionId == 0);
}

TEST(ServiceSession, LocalSystemMembershipCanBeAsked)
{
    bool member = true;
    uint32_t error = 99;
    EXPECT_TRUE(ZyCommon::CheckWellKnownMembership(member, 22, &error));
    // The membership itself is not checked, as it depends on the account that runs the test.
    EXPECT_EQ(error, 0u);
}

} // namespace
