// The lists in force of an engine, for tests: the engine names this peer its friend.
#pragma once

#include <memory>

#include "engine/UrlFilterEngine.h"
#include "url/MatchingUrl.h"

struct EngineListsPeer {
    static std::shared_ptr<const CUrlListPair> Lists(const CUrlFilterEngine &engine)
    {
        return engine.CurrentLists();
    }
    // The lock a load holds throughout.
    static ZypxSyncObject &LoadLock(CUrlFilterEngine &engine) { return engine.m_listLock; }
    static bool Whitelisted(const CUrlFilterEngine &engine, const char *url)
    {
        const auto lists = Lists(engine);
        CMatchingUrl m;
        return lists && m.Parse(url) && lists->m_whiteList.IsMatch(m);
    }
    static bool Blacklisted(const CUrlFilterEngine &engine, const char *url)
    {
        const auto lists = Lists(engine);
        CMatchingUrl m;
        return lists && m.Parse(url) && lists->m_blackList.IsMatch(m);
    }
};
