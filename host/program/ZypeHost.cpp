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
#include <string>
#include <utility>
#include <vector>

#include "Answers.h"
#include "BlockedLog.h"
#include "CategoryNames.h"
#include "ConfigSource.h"
#include "DefaultConfiguration.h"
#include "EmbeddedHost.h"
#include "FilterEngine.h"
#include "HostIo.h"
#include "Options.h"
#include "RequestLine.h"
#include "Stats.h"
#include "ZyPort/Signal.h"
#include "ZyPort/System.h"
#include "ZyPort/UserSignals.h"

namespace {

void SayToStderr(const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }

bool IsSquid(HostMode mode) { return mode == HostMode::SquidAcl || mode == HostMode::SquidRewrite; }

int Check(const std::string &path)
{
    const LoadedConfiguration loaded = LoadConfigurationFile(path);
    for (const auto &warning : loaded.warnings)
        std::printf("%s\n", warning.c_str());
    if (!loaded.ok) {
        std::printf("%s\n", loaded.error.c_str());
        return 1;
    }
    std::printf("%s: OK (%zu whitelist and %zu blacklist entries, %zu categories, %zu groups)\n",
                path.c_str(), loaded.config.m_vecWhitelist.size(),
                loaded.config.m_vecBlacklist.size(), loaded.config.m_vecCategories.size(),
                loaded.config.m_vecGroups.size());
    return 0;
}

// Until policies are named, every request is judged under this one.
constexpr char kPolicy[] = "default";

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

HostVerdict EmptyRequest()
{
    HostVerdict verdict;
    verdict.reason = verdict.message = "empty request";
    return verdict;
}

class HostProgram {
public:
    explicit HostProgram(const HostOptions &options)
        : m_options(options),
          m_source(options.configFile, kDefaultDescription, &SayToStderr, IsSquid(options.mode)),
          m_stats(ModeLabel(options.mode)), m_publisher(m_stats, [this] { m_blockedLog.Reopen(); })
    {}

    int Run();

private:
    bool StartEngine();
    void Reload(bool hangup);
    HostVerdict Judge(std::string_view url);
    // Counts the answer and logs a block.
    void Observe(const HostVerdict &verdict, std::string_view url, std::string_view line,
                 double seconds);
    void Answer(std::string_view line);
    void AnswerTooLong(std::string_view start);
    int Serve();

    const HostOptions &m_options;
    ConfigSource m_source;
    CEmbeddedHost m_host;
    FilterEngine m_engine;
    LineOutput m_out;
    bool m_bLibraryMissing = false;
    std::string m_strEngineProblem;
    static constexpr uint32_t kStartRetryMs = 1000;
    uint32_t m_dwLastStartMs = 0;
    HostStats m_stats;
    BlockedLog m_blockedLog;
    bool m_bLogging = false;
    StatsPublisher m_publisher;
};

bool HostProgram::StartEngine()
{
    m_host.SetConfiguration(m_source.Current());
    std::string error;
    m_dwLastStartMs = ZyPort::TickCountMs();
    if (!m_engine.Start(m_host.Param(), error)) {
        if (error != m_strEngineProblem)
            SayToStderr("zype-host: " + error);
        m_strEngineProblem = error;
        return false;
    }
    return true;
}

void HostProgram::Reload(bool hangup)
{
    const uint32_t now = ZyPort::TickCountMs();
    const uint32_t refusals = m_source.Refusals();
    const bool changed = m_source.Poll(hangup, now);
    if (changed || m_source.Refusals() != refusals)
        m_stats.CountReload(changed);
    if (m_bLibraryMissing)
        return;
    // A start that failed (say, on a rating database not usable yet) is tried
    // again at every change and otherwise at most once a second.
    if (!m_engine.Started()) {
        if (m_source.Serving() && (changed || now - m_dwLastStartMs >= kStartRetryMs))
            StartEngine();
        return;
    }
    if (!changed)
        return;
    m_host.SetConfiguration(m_source.Current());
    if (!m_engine.Reload())
        SayToStderr("zype-host: the filter library failed to reload the configuration; "
                    "it keeps its earlier snapshot, its lists may be incomplete until the next "
                    "reload");
}

HostVerdict HostProgram::Judge(std::string_view url)
{
    const std::string judged = JudgedUrl(url);
    if (m_source.Serving() && !m_bLibraryMissing && m_engine.Started()) {
        HostVerdict verdict = m_engine.Judge(judged);
        DescribeVerdict(verdict, m_source.Current(), judged);
        return verdict;
    }
    // Nothing to ask: the answer says why, in the words of the problem.
    HostVerdict verdict;
    verdict.kind = HostVerdict::Kind::Unconfigured;
    const std::string message = !m_source.Serving() ? m_source.Problem() : m_strEngineProblem;
    DescribeVerdict(verdict, m_source.Current(), judged);
    verdict.message = message;
    return verdict;
}

void HostProgram::Observe(const HostVerdict &verdict, std::string_view url, std::string_view line,
                          double seconds)
{
    m_stats.CountRequest(kPolicy, verdict, seconds);
    if (!m_bLogging || !verdict.block || verdict.kind == HostVerdict::Kind::EngineError ||
        verdict.kind == HostVerdict::Kind::Unconfigured)
        return;
    const std::string code = BlockedCategoryCode(verdict);
    const std::string name = code.empty() ? code : CategoryName(m_source.Current(), code);
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    m_blockedLog.Write(BlockedLogLine(now, ZyPort::GetProcessId(), kPolicy,
                                      BlockedCategoryWord(name, code, LabelWords(verdict.reason)),
                                      JudgedUrl(url), PartiesOf(line)));
}

void HostProgram::Answer(std::string_view line)
{
    const HostMode mode = m_options.mode;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (!IsSquid(mode)) {
        if (line.empty())
            return;
        const HostVerdict verdict = Judge(line);
        Observe(verdict, line, line, seconds());
        m_out.Write(mode == HostMode::Json ? JsonLine(verdict, line) : ShellLine(verdict, line));
        return;
    }
    const SquidRequest request = SplitSquidLine(line, mode == HostMode::SquidAcl);
    const HostVerdict verdict = request.url.empty() ? EmptyRequest() : Judge(request.url);
    Observe(verdict, request.url, line, seconds());
    m_out.Write(mode == HostMode::SquidAcl ? SquidAclAnswer(request.channel, verdict)
                                           : SquidRewriteAnswer(request.channel, verdict,
                                                                m_options.blockPage, request.url));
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
    HostVerdict verdict;
    verdict.kind = HostVerdict::Kind::Unconfigured;
    verdict.message = message;
    m_out.Write(SquidAclAnswer(SplitSquidLine(start, false).channel, verdict));
}

int HostProgram::Serve()
{
    LineInput input;
    for (;;) {
        if (!m_out.FlushWhenIdle(input))
            break;
        std::string_view line;
        const LineInput::Event event = input.Next(line);
        Reload(ZyPort::TakeHangup());
        if (event == LineInput::Event::Line) {
            Answer(line);
        } else if (event == LineInput::Event::TooLong) {
            AnswerTooLong(line);
        } else if (event == LineInput::Event::End) {
            break;
        } else if (event == LineInput::Event::Failed) {
            SayToStderr("zype-host: cannot read standard input (error " +
                        std::to_string(input.Error()) + ")");
            m_out.Flush();
            return 3;
        }
    }
    return m_out.Flush() ? 0 : 3;
}

int HostProgram::Run()
{
    const bool serving = m_source.Start();
    if (!serving && !IsSquid(m_options.mode))
        return 1;
    m_stats.CountReload(serving);
    std::string problem;
    if (!m_options.blockedLog.empty()) {
        m_bLogging = m_blockedLog.Open(m_options.blockedLog, problem);
        if (!m_bLogging)
            SayToStderr("zype-host: " + problem + "; blocks are not logged");
    }
    if (!m_publisher.Start(m_options.statsFolder, problem)) {
        SayToStderr("zype-host: " + problem);
        if (!IsSquid(m_options.mode))
            return 1;
    }
    // In Squid's modes a helper that cannot serve answers BH with the reason
    // instead of exiting, which Squid would answer with a respawn loop.
    std::string error;
    if (!m_engine.Load(error)) {
        SayToStderr("zype-host: " + error);
        if (!IsSquid(m_options.mode))
            return 1;
        m_strEngineProblem = error;
        m_bLibraryMissing = true;
    }
    if (serving && !m_bLibraryMissing && !StartEngine() && !IsSquid(m_options.mode))
        return 1;
    ZyPort::WatchHangup();
    int status = 0;
    if (m_options.urls.empty()) {
        status = Serve();
    } else {
        for (const auto &url : m_options.urls)
            Answer(url);
        status = m_out.Flush() ? 0 : 3;
    }
    if (m_out.Failed())
        SayToStderr("zype-host: cannot write standard output (error " +
                    std::to_string(m_out.Error()) + ")");
    m_publisher.Stop();
    m_engine.Stop();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // SIGUSR1 and SIGUSR2 are requests from the first moment, never an end.
    ZyPort::WatchUserSignals();
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "zype-host: %s\n%s", error.c_str(), kHostUsage);
        return 2;
    }
    switch (options.mode) {
    case HostMode::Help:
        std::fputs(kHostUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    case HostMode::Version:
        std::fputs(kHostVersion, stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;
    case HostMode::Check:
        return Check(options.configFile);
    default:
        break;
    }
    if (!options.categoryMap.empty()) {
        CategoryNames names;
        std::vector<std::string> problems;
        if (!names.Load(options.categoryMap, &problems)) {
            for (const auto &problem : problems)
                std::fprintf(stderr, "zype-host: %s\n", problem.c_str());
            std::fprintf(stderr, "zype-host: cannot use the category map %s\n",
                         options.categoryMap.c_str());
            return 2;
        }
        UseCategoryMap(std::move(names));
    }
    HostProgram program(options);
    return program.Run();
}
