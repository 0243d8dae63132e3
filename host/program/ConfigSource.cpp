#include "ConfigSource.h"

#include "HostDescription.h"
#include "ZyPort/FileText.h"

namespace {

constexpr uint32_t kLookIntervalMs = 1000;

uint64_t StampOf(const std::string &path)
{
    uint64_t stamp = 0;
    return ZyPort::FileStamp(path, stamp) ? stamp : 0;
}

LoadedConfiguration Parse(std::string text, const std::string &name)
{
    LoadedConfiguration loaded;
    std::string error;
    loaded.ok = ParseHostDescription(text, loaded.config, &error, &loaded.warnings);
    if (!loaded.ok)
        loaded.error = name + ": " + error;
    for (auto &warning : loaded.warnings)
        warning = name + ": " + warning;
    loaded.text = std::move(text);
    return loaded;
}

} // namespace

LoadedConfiguration LoadConfigurationFile(const std::string &path)
{
    std::string text;
    std::string reason;
    if (!ZyPort::ReadTextFile(path, kMaxDescriptionBytes, text, reason)) {
        LoadedConfiguration loaded;
        loaded.error = path + ": cannot read: " + reason;
        return loaded;
    }
    return Parse(std::move(text), path);
}

ConfigSource::ConfigSource(std::string path, std::string defaultText, Say say, bool keepLastGood)
    : m_strPath(std::move(path)), m_strDefault(std::move(defaultText)), m_say(std::move(say)),
      m_bKeepLastGood(keepLastGood)
{}

void ConfigSource::SayWarnings(const LoadedConfiguration &loaded)
{
    for (const auto &warning : loaded.warnings)
        m_say("zype-host: " + warning);
}

void ConfigSource::Accept(LoadedConfiguration &loaded)
{
    m_current = std::move(loaded.config);
    m_bServing = true;
    m_strProblem.clear();
    std::string reason;
    if (m_bKeepLastGood && !ZyPort::WritePrivateTextFile(LastGoodPath(), loaded.text, reason))
        m_say("zype-host: cannot keep " + LastGoodPath() + ": " + reason);
}

bool ConfigSource::Start()
{
    if (m_strPath.empty()) {
        LoadedConfiguration loaded = Parse(m_strDefault, "built-in configuration");
        m_bServing = loaded.ok;
        m_current = std::move(loaded.config);
        m_strProblem = loaded.error;
        return m_bServing;
    }
    m_qwStamp = StampOf(m_strPath);
    LoadedConfiguration loaded = LoadConfigurationFile(m_strPath);
    SayWarnings(loaded);
    if (loaded.ok) {
        Accept(loaded);
        return true;
    }
    m_say("zype-host: " + loaded.error);
    m_strProblem = loaded.error;
    if (!m_bKeepLastGood)
        return false;
    LoadedConfiguration lastGood = LoadConfigurationFile(LastGoodPath());
    if (lastGood.ok) {
        m_say("zype-host: WARNING: " + m_strPath +
              " does not load; serving the last configuration that loaded, " + LastGoodPath() +
              ", until it is fixed");
        m_current = std::move(lastGood.config);
        m_bServing = true;
        m_strProblem.clear();
        return true;
    }
    m_say("zype-host: no configuration to serve (no usable " + LastGoodPath() +
          "); every request is answered as a helper failure until " + m_strPath + " loads");
    return false;
}

bool ConfigSource::Poll(bool hangup, uint32_t nowMs)
{
    if (m_strPath.empty())
        return false;
    bool due = hangup;
    if (!m_bLooked || nowMs - m_dwLastLookMs >= kLookIntervalMs) {
        m_bLooked = true;
        m_dwLastLookMs = nowMs;
        const uint64_t stamp = StampOf(m_strPath);
        if (stamp != m_qwStamp) {
            m_qwStamp = stamp;
            due = true;
        }
    }
    if (!due)
        return false;
    LoadedConfiguration loaded = LoadConfigurationFile(m_strPath);
    SayWarnings(loaded);
    if (!loaded.ok) {
        ++m_dwRefusals;
        m_say("zype-host: " + loaded.error +
              (m_bServing ? "; refused, the configuration that loaded before keeps serving"
                          : "; still no configuration to serve"));
        if (!m_bServing)
            m_strProblem = loaded.error;
        return false;
    }
    m_say("zype-host: loaded " + m_strPath);
    Accept(loaded);
    return true;
}
