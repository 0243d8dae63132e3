// The direct-rating binding against the stand-in library of the test folder,
// with the debug log captured and a control file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "EmbeddedHost.h"
#include "LogCapture.h"
#include "StandInControl.h"
#include "config/UrlFilterConfig.h"
#include "direct/UrlServerLookup.h"

// The field is zero-filled before the copy, so a text shorter than N ends in a NUL. One of N or
// more characters is cut to N bytes and leaves no terminator.
template <size_t N>
void SetText(char (&field)[N], const std::string &text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

class RatingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_log.IsReady()) << m_log.Error();
        m_control = std::make_unique<StandInControl>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_control->Write("");

        ZypeURLFilterConfig &c = m_config.m_cfg;
        std::memset(&c, 0, sizeof c);
        SetText(c.szZyufeInitArg1, m_control->ControlName());
        SetText(c.szZyufeInitArg2, "arg-two");
        c.dwEnableProxy = 1;
        SetText(c.szProxyServer, "proxy.example");
        c.dwProxyPort = 0x10000 + 8080; // passed on as 16 bits
        SetText(c.szProxyUser, "alice");
        SetText(c.szProxyPassword, "secret");
        // With this switch on, option 9 is expected as 3; the reload test turns it off and expects
        // 1.
        c.dwEnableZyufeDns = 1;
        SetText(c.szLookupServer, "rs.example");
        c.dwLookupPort = 443;
        c.dwRatingType = 2;
        c.dwCacheSize = 1000;
        c.dwCacheLifetime = 3600;
        c.dwLookupTimeout = 15;
        c.dwEnableZyufeLog = 0x101; // low byte 1
        c.dwZyufeLogLevel = 5;
        c.dwEnableCategoryChk = 1;
        m_config.m_strBlockCategories = "4A";
    }

    void TearDown() override
    {
        // Leave the process-wide binding unloaded and uninitialised for the next test.
        if (m_control)
            m_control->Write("");
        // The control is emptied first because a forced freeEnv or uninitEngEx failure would keep
        // the engine marked as initialised. Uninitialising comes before the unload because it
        // calls into the library.
        CUrlServerLookup::UninitRating();
        CUrlServerLookup::UnloadRatingLibrary();
    }

    // Clears the journal and the log after the init calls, so a test that starts here sees just
    // what its own calls cause. A failed ASSERT returns from this helper alone, not from the
    // calling test.
    void LoadAndInit()
    {
        ASSERT_EQ(CUrlServerLookup::LoadRatingLibrary(), 0);
        ASSERT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), 0);
        m_control->ClearJournal();
        m_log.Clear();
    }

    CLogCapture m_log;
    CEmbeddedHost m_host;
    CUrlFilterConfig m_config;
    // Created in SetUp after the log check, so it is still null in TearDown when that check fails.
    std::unique_ptr<StandInControl> m_control;
};
