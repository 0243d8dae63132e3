/*
 * Turns a description text into a checked configuration and holds the serving one in m_current.
 * File texts pass through ReadAndParse into ParseConfigurationText; the built-in text goes there
 * directly. Start comes before Poll, because it sets the stamp that Poll compares the file
 * against. When the file fails at start, the last-good copy that an earlier Accept wrote can serve
 * instead; when a reread fails, m_current is left as it was.
 */
#include "ConfigSource.h"

#include "ConfigChecks.h"
#include "HostDescription.h"
#include "StateFolder.h"
#include "ZyPort/FileText.h"

namespace {

// A stamp that cannot be read becomes 0, so callers compare plain numbers and need no separate
// case for a missing file.
uint64_t StampOf(const std::string &path)
{
    uint64_t stamp = 0;
    return ZyPort::FileStamp(path, stamp) ? stamp : 0;
}

// The text is copied into `error` before it is moved into `errors`; the other order could leave
// `error` empty.
LoadedConfiguration Refused(std::string what)
{
    LoadedConfiguration loaded;
    loaded.error = what;
    loaded.errors.push_back(std::move(what));
    return loaded;
}

LoadedConfiguration ReadAndParse(const std::string &path, bool state)
{
    std::string text;
    std::string reason;
    const bool read = state ? ZyPort::ReadStateTextFile(path, kMaxDescriptionBytes, text, reason)
                            : ZyPort::ReadTextFile(path, kMaxDescriptionBytes, text, reason);
    if (!read)
        return Refused(path + ": cannot read: " + reason);
    return ParseConfigurationText(std::move(text), path);
}

} // namespace

LoadedConfiguration ParseConfigurationText(std::string text, const std::string &name)
{
    LoadedConfiguration loaded;
    ConfigFindings findings;
    CheckDescriptionText(text, findings);
    // Each stage runs only when the one before it found no error, so CheckDescriptionMeaning works
    // on a configuration that parsed. Warnings found up to that point are kept even when the text
    // is refused.
    if (findings.errors.empty()) {
        std::string error;
        if (!ParseHostDescription(text, loaded.config, &error, &findings.warnings))
            findings.errors.push_back(error);
        else
            CheckDescriptionMeaning(loaded.config, findings);
    }
    for (auto &error : findings.errors)
        loaded.errors.push_back(name + ": " + error);
    for (auto &warning : findings.warnings)
        loaded.warnings.push_back(name + ": " + warning);
    loaded.ok = loaded.errors.empty();
    if (!loaded.ok)
        loaded.error = loaded.errors.front();
    // The text is moved only now because the checks and the parser read it above. Accept later
    // writes it out as the last-good copy.
    loaded.text = std::move(text);
    return loaded;
}

LoadedConfiguration LoadConfigurationFile(const std::string &path)
{
    return ReadAndParse(path, false);
}

std::string ConfigSource::LastGoodPath() const { return StateFileFor(m_strPath, ".last-good"); }

bool ConfigSource::StateFolderReady()
{
    return PrepareStateFolderOnce(
        m_nStateFolder, m_say, "no last-good copy is kept or served (--state-dir names another)");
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
    // The new configuration serves before the copy is written, so an unusable folder or a failed
    // write costs only the copy, not the change.
    m_current = std::move(loaded.config);
    m_bServing = true;
    m_strProblem.clear();
    std::string reason;
    if (m_bKeepLastGood && StateFolderReady() &&
        !ZyPort::WritePrivateTextFile(LastGoodPath(), loaded.text, reason))
        m_say("zype-host: cannot keep " + LastGoodPath() + ": " + reason);
}

bool ConfigSource::Start()
{
    if (m_strPath.empty()) {
        LoadedConfiguration loaded = ParseConfigurationText(m_strDefault, "built-in configuration");
        m_bServing = loaded.ok;
        m_current = std::move(loaded.config);
        m_strProblem = loaded.error;
        return m_bServing;
    }
    // The stamp is taken before the read, so an edit made during the load leaves the file with a
    // newer stamp that a later Poll can notice.
    m_stamp.Start(StampOf(m_strPath));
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
    LoadedConfiguration lastGood;
    if (StateFolderReady()) {
        lastGood = ReadAndParse(LastGoodPath(), true);
        // A missing copy is the common case and needs no words of its own.
        if (!lastGood.ok && ZyPort::PathExists(LastGoodPath()))
            m_say("zype-host: " + lastGood.error + "; the copy is not served");
    }
    if (lastGood.ok) {
        m_say("zype-host: WARNING: " + m_strPath +
              " does not load; serving the last configuration that loaded, " + LastGoodPath() +
              ", until it is fixed");
        // Installed here rather than through Accept, which would write the same text back over the
        // copy it came from.
        m_current = std::move(lastGood.config);
        m_bServing = true;
        m_strProblem.clear();
        return true;
    }
    m_say("zype-host: no configuration to serve (no usable " + LastGoodPath() +
          "); every request is answered as one the filter cannot judge until " + m_strPath +
          " loads");
    return false;
}

bool ConfigSource::Poll(bool hangup, uint32_t nowMs)
{
    if (m_strPath.empty())
        return false;
    // The stamp test stands left of `||` so that it runs on a hangup too; with `hangup` first it
    // would be skipped.
    const bool due = (m_stamp.LookDue(nowMs) && m_stamp.Changed(StampOf(m_strPath))) || hangup;
    if (!due)
        return false;
    const uint64_t before = StampOf(m_strPath);
    LoadedConfiguration loaded = LoadConfigurationFile(m_strPath);
    // A file that changed while it was read is looked at again next time.
    if (StampOf(m_strPath) != before)
        m_stamp.Take(0);
    SayWarnings(loaded);
    if (!loaded.ok) {
        // Every failed reread counts, including one that a hangup asked for.
        ++m_dwRefusals;
        m_say("zype-host: " + loaded.error +
              (m_bServing ? "; refused, the configuration that loaded before keeps serving"
                          : "; still no configuration to serve"));
        // The problem text explains why nothing is served, so it is left alone while an older
        // configuration still serves.
        if (!m_bServing)
            m_strProblem = loaded.error;
        return false;
    }
    m_say("zype-host: loaded " + m_strPath);
    Accept(loaded);
    return true;
}
