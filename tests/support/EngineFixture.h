// An engine object of its own with a test host: the engine's lists, snapshots
// and contexts can be inspected directly. The platform fixture extends it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "EngineListsPeer.h"
#include "EngineTestAccess.h"
#include "SnapshotListProbe.h"
#include "config/UrlFilterConfig.h"
#include "engine/UrlFilterContext.h"
#include "engine/UrlFilterEngine.h"
#include "url/MatchingUrl.h"

struct EngineFixture : ::testing::Test {
    void TearDown() override
    {
        // After a failed assertion a context may still be open, and Exit would
        // wait for it for ever: the engine is then left as it is.
        if (!HasFailure())
            Stop();
    }

    void Stop()
    {
        if (initialized)
            engine.Exit();
    }

    int32_t Init()
    {
        initialized = true;
        return engine.Init(host.Param());
    }

    ZypxContext Create(uint32_t protocol = 7, uint32_t reload = 0)
    {
        ZypeContextParam param{protocol, reload, 0};
        return engine.CreateContext(&param);
    }

    SnapshotListProbe Snapshots() { return SnapshotListProbe(EngineTestAccess::Snapshots(engine)); }

    static CUrlFilterConfig *SnapshotOf(ZypxContext ctx)
    {
        return static_cast<CUrlFilterContext *>(ctx)->m_pConfig;
    }

    bool Whitelisted(const char *url) { return EngineListsPeer::Whitelisted(engine, url); }

    bool Blacklisted(const char *url) { return EngineListsPeer::Blacklisted(engine, url); }

    std::vector<int32_t> NotifiedCodes() const
    {
        std::vector<int32_t> codes;
        for (const auto &n : host.Notifications())
            codes.push_back(n.lCode);
        return codes;
    }

    CEmbeddedHost host;
    CUrlFilterEngine engine;
    bool initialized = false;
};
