#include "Directory.h"

Directory::Directory(DirectorySettings settings, Say say)
    : m_settings(std::move(settings)), m_say(std::move(say)), m_client(m_settings),
      m_cache(m_settings.cacheSeconds * 1000u, m_settings.missSeconds * 1000u,
              m_settings.cacheEntries)
{}

const Membership *Directory::Of(std::string_view user, uint32_t nowMs, std::string &why)
{
    if (const Membership *cached = m_cache.Find(user, nowMs))
        return cached;
    if (m_bDown && static_cast<uint32_t>(nowMs - m_dwFailedMs) < m_settings.retrySeconds * 1000u) {
        why = m_strReason;
        return nullptr;
    }
    Membership learnt;
    std::string error;
    const DirectoryClient::Outcome outcome = m_client.LookUp(user, learnt, error);
    if (outcome == DirectoryClient::Outcome::Ambiguous) {
        // This user's entry is in doubt, not the directory.
        why = "directory " + m_settings.name + ": " + error;
        return nullptr;
    }
    if (outcome == DirectoryClient::Outcome::Failed) {
        ++m_nFailures;
        if (m_failed)
            m_failed();
        m_dwFailedMs = nowMs;
        why = "directory " + m_settings.name + " unavailable: " + error;
        if (!m_bDown)
            m_say("zype-host: " + why +
                  "; requests that need a membership not cached are answered as not judged");
        m_bDown = true;
        m_strReason = why;
        return nullptr;
    }
    if (m_bDown)
        m_say("zype-host: directory " + m_settings.name + " answers again");
    m_bDown = false;
    return &m_cache.Put(user, std::move(learnt), nowMs);
}
