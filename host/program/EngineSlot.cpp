#include "EngineSlot.h"

EngineSlot::EngineSlot(std::string configPath, std::string defaultText, Say say, bool keepLastGood,
                       Library library)
    : m_strPath(configPath), m_say(say),
      m_source(std::move(configPath), std::move(defaultText), std::move(say), keepLastGood),
      m_library(library)
{}

bool EngineSlot::Start(CEmbeddedHost &host, uint32_t nowMs)
{
    m_source.Start();
    BringUp(host, nowMs);
    return Serving();
}

EngineSlot::Change EngineSlot::Poll(CEmbeddedHost &host, bool hangup, uint32_t nowMs)
{
    Change change;
    const uint32_t refusals = m_source.Refusals();
    change.accepted = m_source.Poll(hangup, nowMs);
    change.refused = m_source.Refusals() != refusals;
    if (!m_bLoaded || !m_engine.Started()) {
        if (change.accepted || nowMs - m_dwLastTryMs >= kRetryMs)
            BringUp(host, nowMs);
        return change;
    }
    if (!change.accepted)
        return change;
    host.SetConfiguration(m_source.Current());
    if (!m_engine.Reload())
        m_say("zype-host: the filter library failed to reload " +
              (m_strPath.empty() ? std::string("the configuration") : m_strPath) +
              "; it keeps its earlier snapshot, its lists may be incomplete until the next "
              "reload");
    return change;
}

bool EngineSlot::Load(std::string &error)
{
    if (m_library == Library::Shared)
        return m_engine.Load(error);
    if (!m_copy.Make(FilterEngine::LibraryPath(), error))
        return false;
    if (m_engine.Load(m_copy.LibraryPath(), error))
        return true;
    m_copy.Remove(); // made afresh at the next try
    return false;
}

void EngineSlot::BringUp(CEmbeddedHost &host, uint32_t nowMs)
{
    // Without a configuration there is nothing to start: the library is
    // loaded all the same, so that the first configuration starts at once.
    if (m_bLoaded && !m_source.Serving())
        return;
    m_dwLastTryMs = nowMs;
    std::string error;
    if (!m_bLoaded) {
        m_bLoaded = Load(error);
        if (!m_bLoaded) {
            Fail(error);
            return;
        }
    }
    if (!m_source.Serving()) {
        m_strProblem.clear();
        return;
    }
    host.SetConfiguration(m_source.Current());
    if (!m_engine.Start(host.Param(), error)) {
        Fail(error);
        return;
    }
    m_strProblem.clear();
}

void EngineSlot::Fail(const std::string &error)
{
    ++m_dwFailedTries;
    if (error != m_strProblem)
        m_say("zype-host: " + error);
    m_strProblem = error;
}

std::string EngineSlot::Problem() const
{
    if (!m_source.Serving())
        return m_source.Problem();
    return m_strProblem;
}

HostVerdict EngineSlot::Judge(std::string_view url)
{
    HostVerdict verdict;
    const CHostConfiguration &config = m_source.Current();
    if (Serving()) {
        verdict = m_engine.Judge(url);
        DescribeVerdict(verdict, config, url);
        return verdict;
    }
    // Nothing to ask: the answer says why, in the words of the problem.
    verdict.kind = HostVerdict::Kind::Unconfigured;
    DescribeVerdict(verdict, config, url);
    verdict.message = Problem();
    return verdict;
}
