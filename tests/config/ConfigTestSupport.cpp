/*
 * Gives the configuration tests one log capture that lives from before the first test until after
 * the last, and short ways to fill the host and load a configuration from it.
 */
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

namespace {

CLogCapture *g_pLog = nullptr;

// The debug log is one object per process: set up once, before any test runs.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_pLog = new CLogCapture(); }
    void TearDown() override
    {
        delete g_pLog;
        g_pLog = nullptr;
    }
};

// Registered during static initialisation, which is before RUN_ALL_TESTS; googletest owns the
// environment and deletes it.
[[maybe_unused]] const ::testing::Environment *const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace

CLogCapture &TestLog() { return *g_pLog; }

std::unique_ptr<CUrlFilterConfig> LoadFrom(CEmbeddedHost &host, int32_t *result)
{
    auto config = std::make_unique<CUrlFilterConfig>();
    config->m_pFunc = host.Param();
    const int32_t loaded = config->Load();
    if (result != nullptr) {
        *result = loaded;
    } else {
        EXPECT_EQ(loaded, 0);
    }
    return config;
}

void Describe(CEmbeddedHost &host, const std::string &description)
{
    // ASSERT_TRUE returns from Describe only, so the calling test runs on after a parse error.
    std::string error;
    ASSERT_TRUE(host.LoadDescription(description, &error)) << error;
}
