// zype-host: loads the filter library as a proxy would, hands it a
// configuration and answers for every URL it is given: on the shell (arguments,
// or one URL per line on standard input) in words or as JSON, or as a helper of
// Squid (external ACL or url_rewrite_program). `zype-host --help` lists the
// options; host/README.md and the top-level README show the Squid set-up.
//
// Exit status: 0; 1 when the library cannot be loaded or started, or --check
// finds an error; 2 for a usage error; 3 when standard output or input fails.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Answers.h"
#include "BlockedLog.h"
#include "CategoryNames.h"
#include "CheckAs.h"
#include "ConfigChecks.h"
#include "ConfigSource.h"
#include "DefaultConfiguration.h"
#include "EmbeddedHost.h"
#include "EngineSlot.h"
#include "Grants.h"
#include "HostIo.h"
#include "Options.h"
#include "PolicyCheck.h"
#include "PolicyEngines.h"
#include "PolicyOptions.h"
#include "RatingDatabaseWatch.h"
#include "RequestLine.h"
#include "SafeSearch.h"
#include "StateFolder.h"
#include "Stats.h"
#include "StderrLine.h"
#include "TlsName.h"
#include "ZyPort/Module.h"
#include "ZyPort/Signal.h"
#include "ZyPort/Stdio.h"
#include "ZyPort/System.h"
#include "ZyPort/Termination.h"
#include "ZyPort/UserSignals.h"
#include "url/UrlValidity.h"

namespace {

// Before anything else of the program runs: a hang-up or user signal sent
// at once (logrotate, Squid's reconfigure) is held until main watches it,
// instead of ending the helper.
void HoldSignalsFromTheStart() { ZyPort::HoldRequestSignals(); }
// Run before the initialisers of the shared libraries, the earliest code of
// the program there is.
__attribute__((section(".preinit_array"),
               used)) void (*const kHoldSignals)() = &HoldSignalsFromTheStart;

bool IsSquid(HostMode mode) { return mode == HostMode::SquidAcl || mode == HostMode::SquidRewrite; }

const char *ModeLabel(HostMode mode)
{
    switch (mode) {
    case HostMode::SquidAcl:
        return "squid-acl";
    case HostMode::SquidRewrite:
        return "squid-rewrite";
    case HostMode::Json:
        return "json";
    default:
        return "shell";
    }
}

// The policy a verdict names: "default" with one configuration, "none" when
// no policy took the request.
std::string_view PolicyLabel(const HostVerdict &verdict, bool policies)
{
    if (verdict.policy)
        return *verdict.policy;
    return policies ? "none" : "default";
}

int Check(const std::string &path)
{
    const LoadedConfiguration loaded = LoadConfigurationFile(path);
    for (const auto &warning : loaded.warnings)
        std::printf("%s\n", warning.c_str());
    if (!loaded.ok) {
        for (const auto &error : loaded.errors)
            std::printf("%s\n", error.c_str());
        return 1;
    }
    ConfigFindings advice;
    CheckDescriptionAdvice(loaded.config, advice);
    for (const auto &warning : advice.warnings)
        std::printf("%s: %s\n", path.c_str(), warning.c_str());
    std::printf("%s: OK (%zu whitelist and %zu blacklist entries, %zu categories, %zu groups)\n",
                path.c_str(), loaded.config.m_vecWhitelist.size(),
                loaded.config.m_vecBlacklist.size(), loaded.config.m_vecCategories.size(),
                loaded.config.m_vecGroups.size());
    return 0;
}

class HostProgram {
public:
    explicit HostProgram(const HostOptions &options)
        : m_options(options), m_slot(options.configFile, kDefaultDescription, &SayToStderr,
                                     IsSquid(options.mode), EngineSlot::Library::Shared),
          m_stats(ModeLabel(options.mode)), m_publisher(m_stats, [this] { m_blockedLog.Reopen(); })
    {
        m_stats.WatchBlockedLog(m_blockedLog);
        if (!options.policiesFile.empty())
            m_policies = std::make_unique<PolicyEngines>(options.policiesFile, &SayToStderr,
                                                         IsSquid(options.mode), m_host);
        if (m_policies)
            m_policies->OnDirectoryFailure([this] { m_stats.CountDirectoryFailure(); });
    }

    int Run();

private:
    void Reload(bool hangup);
    // Shows a new rating database in force in the counters (at most once a second).
    void WatchRatingDatabase();
    HostVerdict Judge(std::string_view url, const PolicyRequest &who);
    HostVerdict Ask(std::string_view judged, const PolicyRequest &who);
    // Judge for the URL as the request's policy rewrites it (m_rewrite,
    // m_bRewritten): the new URL is the one judged.
    HostVerdict JudgeRewritten(std::string_view url, const PolicyRequest &who);
    // Counts the answer and logs a block, with the parties of `request`
    // (none on the shell).
    void Observe(const HostVerdict &verdict, std::string_view url, const RequestLine *request,
                 double seconds);
    // The category of a block as the blocked-request log writes it.
    std::string CategoryWord(const HostVerdict &verdict);
    void Answer(std::string_view line);
    // A block that a teacher's grant opens passes with the reason "bypass".
    void ApplyGrant(HostVerdict &verdict, const RequestLine &request);
    void AnswerUnfit(const RequestLine &request);
    void AnswerBadLine(std::string_view channel, const std::string &message);
    void AnswerTooLong(std::string_view start);
    int Serve();

    const HostOptions &m_options;
    CEmbeddedHost m_host{CEmbeddedHost::Records::None}; // runs for months: keeps no records
    EngineSlot m_slot;                                  // without --policies: the one engine
    std::unique_ptr<PolicyEngines> m_policies; // with --policies: the engines of every policy
    LineOutput m_out;
    SquidAnswers m_answers;
    RequestLine m_request;   // the line being answered, its buffers kept for the next
    std::string m_strJudged; // the URL judged for a CONNECT target
    UrlRewrite m_rewrite;    // what the policy made of the request being answered
    bool m_bRewritten = false;
    // The format names the TLS name: ssl_bump asks, and splices on BH.
    const bool m_bTlsFormat = FormatNamesTlsName(m_options.format);
    bool m_bUnfitReported = false;
    HostStats m_stats;
    BlockedLog m_blockedLog;
    bool m_bLogging = false;
    std::string m_strLibraries; // the filter library's folder
    uint64_t m_nLastDatabaseLook = 0;
    std::unique_ptr<GrantBook> m_grants; // with --bypass-key
    std::string m_strGrantProblem;       // the refusal last said
    StatsPublisher m_publisher;
};

bool Unjudged(const HostVerdict &verdict)
{
    return verdict.kind == HostVerdict::Kind::EngineError ||
           verdict.kind == HostVerdict::Kind::Unconfigured;
}

const char kBypass[] = "bypass";

void HostProgram::Reload(bool hangup)
{
    const uint32_t now = ZyPort::TickCountMs();
    if (m_policies) {
        m_policies->Poll(hangup, now);
        return;
    }
    const EngineSlot::Change change = m_slot.Poll(m_host, hangup, now);
    if (change.accepted || change.refused)
        m_stats.CountReload(change.accepted);
}

void HostProgram::WatchRatingDatabase()
{
    // With --policies each policy's library has its own; not shown here.
    if (m_policies || !m_slot.Source().Serving())
        return;
    const uint64_t second = ZyPort::CoarseSecond();
    if (second == m_nLastDatabaseLook)
        return;
    m_nLastDatabaseLook = second;
    // Only the path here; the publisher's thread reads and verifies the file.
    m_stats.UseRatingDatabase(RatingDatabaseOf(m_slot.Source().Current(), m_strLibraries));
}

HostVerdict HostProgram::Judge(std::string_view url, const PolicyRequest &who)
{
    const std::string_view judged = JudgedUrl(url, m_strJudged);
    // The library reads a URL up to its first NUL: one that holds a raw NUL is
    // not handed over cut. It blocks a URL that cannot be judged whole as it
    // blocks a blacklisted one; the words say which. A URL it passed it has
    // found whole (it blocks every other), so only a block is looked at again.
    const bool whole = judged.find('\0') == std::string_view::npos;
    HostVerdict verdict = whole ? Ask(judged, who) : HostVerdict();
    if (verdict.kind == HostVerdict::Kind::Judged &&
        (!whole || (verdict.block && (!IsValidUrl(judged) || HasBackslashAuthority(judged))))) {
        verdict.block = true;
        verdict.record.dwVerdict = 1;
        verdict.reason = verdict.message = "invalid URL";
        PolicyEngines::NamePolicy(verdict);
    }
    return verdict;
}

HostVerdict HostProgram::JudgeRewritten(std::string_view url, const PolicyRequest &who)
{
    m_bRewritten = m_policies && m_policies->Rewrite(who, url, m_rewrite);
    if (!m_bRewritten)
        return Judge(url, who);
    HostVerdict verdict = Judge(m_rewrite.url, who);
    DescribeRewrite(verdict, m_rewrite);
    return verdict;
}

HostVerdict HostProgram::Ask(std::string_view judged, const PolicyRequest &who)
{
    if (m_policies)
        return m_policies->Judge(who, judged);
    return m_slot.Judge(judged);
}

void HostProgram::Answer(std::string_view line)
{
    const HostMode mode = m_options.mode;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Who asks matters only to policies (and the moment only to their time
    // windows) and to the rewriter's block page.
    const bool timed = m_policies && m_policies->NeedsTime();
    if (!IsSquid(mode)) {
        if (line.empty())
            return;
        const PolicyRequest who =
            m_policies ? ShellPolicyRequest(m_options, timed) : PolicyRequest();
        const HostVerdict verdict = JudgeRewritten(line, who);
        Observe(verdict, line, nullptr, seconds());
        if (mode == HostMode::Json)
            m_out.Write(JsonLine(verdict, line));
        else
            m_out.WriteWith([&](std::string &out) { AppendShellLine(out, verdict, line); });
        return;
    }
    const RequestLine &request = m_request;
    if (!ParseRequestLine(line, m_options.format, m_request)) {
        AnswerUnfit(request);
        return;
    }
    PolicyRequest who = m_policies ? SquidPolicyRequest(request, timed) : PolicyRequest();
    // Only a rewriter changes the request (its policy's rewrite rules and
    // safe search, PolicyFile.h); the external ACL judges it as it came.
    m_bRewritten = mode == HostMode::SquidRewrite && m_policies &&
                   m_policies->Rewrite(who, request.url, m_rewrite);
    const std::string_view target = m_bRewritten ? std::string_view(m_rewrite.url) : request.url;
    // With the TLS name known, the URL that decided may be the name's.
    std::string nameUrl;
    std::string_view decided = target;
    HostVerdict verdict =
        request.tlsName.empty()
            ? Judge(target, who)
            : JudgeTargetAndTlsName(
                  target, request.tlsName, [&](std::string_view url) { return Judge(url, who); },
                  nameUrl, decided);
    if (m_bRewritten)
        DescribeRewrite(verdict, m_rewrite);
    ApplyGrant(verdict, request);
    Observe(verdict, decided, &request, seconds());
    if (mode == HostMode::SquidAcl && m_bTlsFormat && !m_options.failOpen)
        BlockUnjudged(verdict);
    if (mode == HostMode::SquidAcl && m_options.aclFields && (verdict.block || Unjudged(verdict))) {
        if (!m_policies)
            who = SquidPolicyRequest(request, false);
        const std::string query = BlockPageQuery(verdict, decided, who.client, who.user);
        // The rule of the blocked-request log, for Squid's %note{block_rule}.
        const std::string rule = Unjudged(verdict)
                                     ? std::string()
                                     : std::string(PolicyLabel(verdict, m_policies != nullptr)) +
                                           "/" + CategoryWord(verdict) + "/-";
        m_out.WriteWith([&](std::string &out) {
            AppendSquidAclFieldsAnswer(out, request.channel, verdict, query, rule,
                                       m_options.failOpen);
        });
        return;
    }
    if (mode == HostMode::SquidAcl) {
        m_out.WriteWith([&](std::string &out) {
            m_answers.AppendAcl(out, request.channel, verdict, m_options.failOpen);
        });
        return;
    }
    // The block page names the client and the user.
    if (!m_policies && verdict.block)
        who = SquidPolicyRequest(request, false);
    m_out.WriteWith([&](std::string &out) {
        m_answers.AppendRewrite(out, request.channel, verdict, m_options.blockPage, decided,
                                m_options.failOpen, who.client, who.user,
                                m_bRewritten ? &m_rewrite : nullptr);
    });
}

void HostProgram::ApplyGrant(HostVerdict &verdict, const RequestLine &request)
{
    if (!m_grants || !verdict.block || verdict.kind != HostVerdict::Kind::Judged)
        return;
    const std::string code = BlockedCategoryCode(verdict);
    if (code.empty())
        return;
    const PolicyRequest who = SquidPolicyRequest(request, false);
    const Grant *grant = m_grants->Find(who.client, who.user, request.url, code,
                                        static_cast<int64_t>(std::time(nullptr)));
    if (m_grants->Problem() != m_strGrantProblem) {
        m_strGrantProblem = m_grants->Problem();
        if (!m_strGrantProblem.empty())
            SayToStderr("zype-host: WARNING: " + m_strGrantProblem);
    }
    if (grant == nullptr)
        return;
    verdict.block = false;
    verdict.reason = kBypass;
    verdict.message = "bypass of " + verdict.message + ", granted to " + grant->who;
}

void HostProgram::Observe(const HostVerdict &verdict, std::string_view url,
                          const RequestLine *request, double seconds)
{
    const std::string_view policy = PolicyLabel(verdict, m_policies != nullptr);
    m_stats.CountRequest(policy, verdict, seconds);
    // A bypass is logged as the block it opened.
    const bool bypass = verdict.reason == kBypass;
    if (!m_bLogging || !(verdict.block || bypass) || Unjudged(verdict))
        return;
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    m_blockedLog.Write(BlockedLogLine(
        now, LogProcessId(), std::string(policy), (bypass ? "bypass-" : "") + CategoryWord(verdict),
        JudgedUrl(url), request ? PartiesOf(*request) : RequestParties()));
}

std::string HostProgram::CategoryWord(const HostVerdict &verdict)
{
    const std::string code = BlockedCategoryCode(verdict);
    std::string name(RecordField(verdict.record.szCategoryName));
    if (name.empty() && !code.empty())
        name = CategoryName(m_slot.Source().Current(), code);
    return BlockedCategoryWord(code.empty() ? std::string() : name, code,
                               LabelWords(verdict.reason));
}

void HostProgram::AnswerUnfit(const RequestLine &request)
{
    const std::string message = "request line not judged: " + request.error;
    if (!m_bUnfitReported) {
        m_bUnfitReported = true;
        SayToStderr("zype-host: " + message + " (--format " + m_options.format.text() +
                    "; said once, every such line is answered alike)");
    }
    AnswerBadLine(request.channel, message);
}

void HostProgram::AnswerBadLine(std::string_view channel, const std::string &message)
{
    // Never judged and never passed: the external ACL answers BH even with
    // --fail-open, the rewriter fails as it does without a filter.
    HostVerdict verdict;
    verdict.kind = HostVerdict::Kind::Unconfigured;
    verdict.message = message;
    m_stats.CountRequest(PolicyLabel(verdict, m_policies != nullptr), verdict, 0.0);
    if (m_bTlsFormat && m_options.mode == HostMode::SquidAcl)
        BlockUnjudged(verdict);
    m_out.Write(
        m_options.mode == HostMode::SquidAcl
            ? SquidAclAnswer(channel, verdict)
            : SquidRewriteAnswer(channel, verdict, m_options.blockPage, "", m_options.failOpen));
}

void HostProgram::AnswerTooLong(std::string_view start)
{
    const std::string message =
        "request line longer than " + std::to_string(LineInput::kMaxLine) + " bytes refused";
    if (!IsSquid(m_options.mode)) {
        SayToStderr("zype-host: " + message);
        m_out.Write("ERROR " + message + "\n");
        return;
    }
    AnswerBadLine(ParseRequestLine(start, m_options.format).channel, message);
}

int HostProgram::Serve()
{
    LineInput input;
    for (;;) {
        // Blocked-log lines reach their file before the helper waits, and
        // before the answers they belong to.
        if (m_blockedLog.Pending() && !input.HasBufferedLine() && !ZyPort::StdinReady())
            m_blockedLog.Flush();
        if (!m_out.FlushWhenIdle(input))
            break;
        std::string_view line;
        const LineInput::Event event = input.Next(line);
        Reload(ZyPort::TakeHangup());
        WatchRatingDatabase();
        if (event == LineInput::Event::Line) {
            Answer(line);
        } else if (event == LineInput::Event::TooLong) {
            AnswerTooLong(line);
        } else if (event == LineInput::Event::End) {
            break;
        } else if (event == LineInput::Event::Failed) {
            SayToStderr("zype-host: cannot read standard input: " +
                        ZyPort::SystemErrorText(input.Error()));
            m_out.Flush();
            return 3;
        }
    }
    return m_out.Flush() ? 0 : 3;
}

int HostProgram::Run()
{
    // In Squid's modes a helper that cannot serve answers BH with the reason
    // instead of exiting, which Squid would answer with a respawn loop; it
    // tries again (EngineSlot.h).
    const bool serving =
        m_policies ? m_policies->Start() : m_slot.Start(m_host, ZyPort::TickCountMs());
    if (!serving && !IsSquid(m_options.mode))
        return 1;
    m_stats.CountReload(m_policies ? serving : m_slot.Source().Serving());
    m_strLibraries = ZyPort::SplitDriveAndFolder(FilterEngine::LibraryPath());
    WatchRatingDatabase();
    std::string problem;
    if (!m_options.blockedLog.empty()) {
        // A log that cannot be opened yet is opened once it can be.
        m_bLogging = true;
        if (!m_blockedLog.Open(m_options.blockedLog, problem))
            SayToStderr("zype-host: " + problem + "; blocks are not logged until it opens");
    }
    if (!m_options.bypassKey.empty()) {
        std::string key;
        if (ReadGrantKey(m_options.bypassKey, key, problem))
            m_grants = std::make_unique<GrantBook>(GrantsFile(StateFolder()), std::move(key));
        else
            SayToStderr("zype-host: WARNING: " + problem + "; no bypass grant is taken");
    }
    if (!m_publisher.Start(m_options.statsFolder, problem)) {
        SayToStderr("zype-host: " + problem);
        if (!IsSquid(m_options.mode))
            return 1;
    }
    int status = 0;
    if (m_options.urls.empty()) {
        status = Serve();
    } else {
        for (const auto &url : m_options.urls)
            Answer(url);
        status = m_out.Flush() ? 0 : 3;
    }
    if (m_out.Failed())
        SayToStderr("zype-host: cannot write standard output: " +
                    ZyPort::SystemErrorText(m_out.Error()));
    m_blockedLog.Flush();
    m_publisher.Stop();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all: a hang-up that comes while the helper starts (Squid's
    // reconfigure) is a reload request, answered once serving begins.
    ZyPort::WatchHangup();
    // SIGUSR1 and SIGUSR2 are requests from the first moment, never an end.
    ZyPort::WatchUserSignals();
    // SIGTERM ends the input: the helper ends as at its end and removes what
    // it made (library copies, database snapshots).
    ZyPort::WatchTermination();
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        // One timed line, as every line of Squid's cache.log.
        SayToStderr("zype-host: " + error + " (zype-host --help lists the options)");
        return 2;
    }
    UseSafeSearchFile(options.safeSearchFile);
    switch (options.mode) {
    case HostMode::Help:
        std::fputs(kHostUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    case HostMode::Version:
        std::fputs(kHostVersion, stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    case HostMode::Check: {
        const int status = IsPolicyFile(options.configFile)
                               ? CheckPolicyFile(options.configFile, &Check)
                               : Check(options.configFile);
        if (options.checkAs.empty())
            return status;
        UseStateFolder(options.stateDir);
        return CheckAs(options.configFile, options.checkAs) | status;
    }
    default:
        break;
    }
    if (!options.categoryMap.empty()) {
        CategoryNames names;
        std::vector<std::string> problems;
        if (!names.Load(options.categoryMap, &problems)) {
            for (const auto &problem : problems)
                SayToStderr("zype-host: " + problem);
            SayToStderr("zype-host: cannot use the category map " + options.categoryMap);
            return 2;
        }
        UseCategoryMap(std::move(names));
    }
    UseStateFolder(options.stateDir);
    HostProgram program(options);
    return program.Run();
}
