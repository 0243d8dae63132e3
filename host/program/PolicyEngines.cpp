#include "PolicyEngines.h"

#include <algorithm>

#include "EngineSlot.h"
#include "StateFolder.h"
#include "ZyPort/FileText.h"
#include "ZyPort/System.h"

struct PolicyEngines::Served {
    Served(const std::string &path, const Say &say, bool keepLastGood)
        : slot(path, std::string(), say, keepLastGood, EngineSlot::Library::PrivateCopy)
    {}
    EngineSlot slot;
};

PolicyEngines::PolicyEngines(std::string path, Say say, bool keepLastGood, CEmbeddedHost &host)
    : m_strPath(std::move(path)), m_say(std::move(say)), m_bKeepLastGood(keepLastGood), m_host(host)
{}

PolicyEngines::~PolicyEngines() = default;

PolicyEngines::Served *PolicyEngines::EngineFor(const std::string &config,
                                                std::vector<std::unique_ptr<Served>> &earlier)
{
    for (const auto &served : m_served) {
        if (served->slot.Path() == config)
            return served.get();
    }
    for (auto &served : earlier) {
        if (served && served->slot.Path() == config) {
            m_served.push_back(std::move(served));
            return m_served.back().get();
        }
    }
    m_served.push_back(std::make_unique<Served>(config, m_say, m_bKeepLastGood));
    Served &fresh = *m_served.back();
    fresh.slot.Start(m_host, m_dwNowMs);
    return &fresh;
}

void PolicyEngines::Use(LoadedPolicies &loaded)
{
    for (const std::string &line : NeverMatching(loaded.set))
        m_say("zype-host: " + m_strPath + ": warning: " + line);
    std::string reason;
    if (m_bKeepLastGood && StateFolderReady() &&
        !ZyPort::WritePrivateTextFile(LastGoodPath(), loaded.text, reason))
        m_say("zype-host: cannot keep " + LastGoodPath() + ": " + reason);
    PolicySet set = std::move(loaded.set);
    std::vector<std::unique_ptr<Served>> earlier = std::move(m_served);
    m_served.clear();
    m_engineOf.clear();
    for (const Policy &policy : set.policies)
        m_engineOf.push_back(EngineFor(policy.config, earlier));
    // A directory whose settings stay keeps its cached memberships.
    std::vector<std::unique_ptr<Directory>> directories;
    for (const DirectorySettings &settings : set.directories) {
        auto same = std::find_if(m_directories.begin(), m_directories.end(),
                                 [&](const auto &d) { return d && d->Settings() == settings; });
        if (same != m_directories.end())
            directories.push_back(std::move(*same));
        else
            directories.push_back(std::make_unique<Directory>(settings, m_say));
        directories.back()->OnFailure(m_onDirectoryFailure);
    }
    m_directories = std::move(directories);
    m_set = std::move(set);
    m_bRewrites = false;
    for (const Policy &policy : m_set.policies)
        m_bRewrites = m_bRewrites || policy.Rewrites();
    m_bLoaded = true;
    m_strProblem.clear();
    // What `earlier` still holds no policy names any more: stopped here.
}

std::string PolicyEngines::LastGoodPath() const { return StateFileFor(m_strPath, ".last-good"); }

bool PolicyEngines::StateFolderReady()
{
    return PrepareStateFolderOnce(m_nStateFolder, m_say,
                                  "no last-good copy of the policy file is kept or served");
}

bool PolicyEngines::Start()
{
    m_dwNowMs = ZyPort::TickCountMs();
    LoadedPolicies loaded = LoadPolicyFile(m_strPath);
    m_stamp.Take(PolicyFilesStamp(m_strPath, loaded.set));
    if (loaded.ok) {
        Use(loaded);
        return true;
    }
    m_say("zype-host: " + loaded.error);
    m_strProblem = loaded.error;
    if (!m_bKeepLastGood)
        return false;
    LoadedPolicies lastGood;
    if (StateFolderReady())
        lastGood = LoadPolicyCopy(LastGoodPath(), m_strPath);
    if (!lastGood.ok) {
        if (ZyPort::PathExists(LastGoodPath()))
            m_say("zype-host: " + lastGood.error);
        m_say("zype-host: no policies to serve (no usable " + LastGoodPath() +
              "); every request is answered as one the filter cannot judge until " + m_strPath +
              " loads");
        return false;
    }
    m_say("zype-host: WARNING: " + m_strPath +
          " does not load; serving the last policies that loaded, " + LastGoodPath() +
          ", until it is fixed");
    Use(lastGood);
    m_stamp.Take(PolicyFilesStamp(m_strPath, m_set));
    return true;
}

void PolicyEngines::Poll(bool hangup, uint32_t nowMs)
{
    m_dwNowMs = nowMs;
    const bool look = m_stamp.LookDue(nowMs);
    const bool due = (look && m_stamp.Changed(PolicyFilesStamp(m_strPath, m_set))) || hangup;
    // The configurations first, so that a policy file naming new ones starts
    // those from their files as they are now. Each slot also brings up again
    // an engine that is not up (LibraryCopy, load or start failed).
    for (const auto &served : m_served)
        served->slot.Poll(m_host, hangup, nowMs);
    if (!due)
        return;
    const uint64_t before = PolicyFilesStamp(m_strPath, m_set);
    LoadedPolicies loaded = LoadPolicyFile(m_strPath);
    // Files that changed while they were read are looked at again next time.
    const bool moved = PolicyFilesStamp(m_strPath, m_set) != before;
    if (moved)
        m_stamp.Take(0);
    if (!loaded.ok) {
        m_say("zype-host: " + loaded.error +
              (m_bLoaded ? "; refused, the policies that loaded before keep serving"
                         : "; still no policies to serve"));
        if (!m_bLoaded)
            m_strProblem = loaded.error;
        return;
    }
    if (!moved)
        m_stamp.Take(PolicyFilesStamp(m_strPath, loaded.set));
    m_say("zype-host: loaded " + m_strPath);
    Use(loaded);
}

HostVerdict PolicyEngines::Judge(const PolicyRequest &request, std::string_view url)
{
    HostVerdict verdict;
    if (!m_bLoaded) {
        verdict.kind = HostVerdict::Kind::Unconfigured;
        verdict.message = m_strProblem;
        return verdict;
    }
    const PolicyChoice choice = ChoosePolicy(
        m_set, request, [this](size_t directory, std::string_view user, std::string &why) {
            return m_directories[directory]->Of(user, ZyPort::TickCountMs(), why);
        });
    if (choice.undecided) {
        // Never a later, perhaps more open, policy: not judged at all.
        verdict.kind = HostVerdict::Kind::Unconfigured;
        verdict.message = choice.why;
        return verdict;
    }
    const size_t chosen = choice.index;
    if (chosen == kNoPolicy) {
        // Blocked, never passed: nothing says what this client may see.
        verdict.block = true;
        verdict.reason = verdict.message = "no policy";
        verdict.policy.emplace();
        return verdict;
    }
    verdict = m_engineOf[chosen]->slot.Judge(url);
    verdict.policy = m_set.policies[chosen].name;
    NamePolicy(verdict);
    return verdict;
}

bool PolicyEngines::Rewrite(const PolicyRequest &request, std::string_view url,
                            UrlRewrite &out) const
{
    if (!m_bLoaded || !m_bRewrites)
        return false;
    const size_t chosen = ChoosePolicy(m_set, request);
    if (chosen == kNoPolicy)
        return false;
    const Policy &policy = m_set.policies[chosen];
    bool rewritten = policy.rewrites && policy.rewrites->Apply(url, out);
    if (rewritten && out.redirect != 0)
        return true;
    UrlRewrite safe;
    if (!m_set.safeSearch || !m_set.safeSearch->Rewrite(rewritten ? std::string_view(out.url) : url,
                                                        policy.safeSearch, safe))
        return rewritten;
    if (rewritten)
        safe.words = out.words + "; " + safe.words;
    out = std::move(safe);
    return true;
}

void PolicyEngines::OnDirectoryFailure(std::function<void()> failed)
{
    m_onDirectoryFailure = std::move(failed);
    for (const auto &directory : m_directories)
        directory->OnFailure(m_onDirectoryFailure);
}

bool PolicyEngines::NeedsTime() const
{
    for (const Policy &policy : m_set.policies) {
        if (policy.hasTime)
            return true;
    }
    return false;
}

void PolicyEngines::NamePolicy(HostVerdict &verdict)
{
    if (verdict.policy && !verdict.policy->empty())
        verdict.message = "policy " + *verdict.policy + ": " + verdict.message;
}
