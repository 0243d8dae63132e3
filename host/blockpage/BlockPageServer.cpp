// zype-blockpage: the page a pupil sees for a blocked request, and a teacher's
// temporary bypass. A small HTTP server (libmicrohttpd) that Squid's deny_info
// and zype-host's --block-page send blocked requests to:
//
//   GET  /blocked?policy=..&reason=..&code=..&category=..&url=..&client=..&user=..
//   POST /bypass    the teacher's form: a grant in the state folder
//
// Templates are read at start and on SIGHUP (a folder with a bad template is
// refused and the pages in force stay). Linux only. docs/blockpage.md has the
// set-up.
#include <microhttpd.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "Bypass.h"
#include "Grants.h"
#include "PageText.h"
#include "Redirects.h"
#include "Templates.h"
#include "ZyPort/FileText.h"

namespace {

const char kUsage[] =
    "usage: zype-blockpage --listen ADDRESS:PORT [--templates DIR]\n"
    "           [--bypass POLICY=CODE,CODE]... [--passwords FILE] [--bypass-key FILE]\n"
    "           [--grants FILE] [--bypass-minutes N] [--redirects FILE]\n";

struct Settings {
    std::string listen;
    std::string templates = "/usr/share/zype/blockpage";
    std::string passwordsFile;
    std::string keyFile;
    std::string grantsFile = "/var/lib/zype/bypass-grants";
    std::string redirectsFile;
    int maxMinutes = 45;
    std::vector<std::string> rules;
};

Settings g_settings;
std::string g_key;
std::mutex g_rulesMutex; // guards g_rules (replaced on reload)
BypassRules g_rules;
std::map<std::string, std::string> g_redirects; // policy -> page elsewhere
std::mutex g_grantsMutex;                       // one writer of the grants file at a time

void Say(const std::string &text) { std::fprintf(stderr, "zype-blockpage: %s\n", text.c_str()); }

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Reads templates, names and passwords; false with the reason.
bool Load(std::string &error)
{
    auto set = std::make_shared<TemplateSet>();
    if (!set->Load(g_settings.templates, error))
        return false;
    BypassRules rules;
    for (const std::string &rule : g_settings.rules)
        if (!rules.AddRule(rule, error))
            return false;
    std::map<std::string, std::string> english;
    if (rules.Any()) {
        // The English names of every code a rule names.
        for (const std::string &rule : g_settings.rules) {
            std::string codes = rule.substr(rule.find('=') + 1) + ",";
            for (size_t start = 0, end; (end = codes.find(',', start)) != std::string::npos;
                 start = end + 1) {
                const std::string code = codes.substr(start, end - start);
                english[code] = set->CategoryName(code, "en");
            }
        }
        if (!rules.CheckNever(english, error))
            return false;
        if (g_settings.passwordsFile.empty() || g_key.empty()) {
            error = "--bypass needs --passwords and --bypass-key";
            return false;
        }
        std::string text;
        std::string reason;
        if (!ZyPort::ReadTextFile(g_settings.passwordsFile, 1 << 20, text, reason)) {
            error = g_settings.passwordsFile + ": " + reason;
            return false;
        }
        if (!rules.LoadPasswords(text, g_settings.passwordsFile, error))
            return false;
    }
    std::map<std::string, std::string> redirects;
    if (!g_settings.redirectsFile.empty()) {
        std::string text;
        std::string reason;
        if (!ZyPort::ReadTextFile(g_settings.redirectsFile, 1 << 20, text, reason)) {
            error = g_settings.redirectsFile + ": " + reason;
            return false;
        }
        if (!ParseRedirects(text, g_settings.redirectsFile, redirects, error))
            return false;
    }
    UseTemplates(set);
    const std::lock_guard<std::mutex> lock(g_rulesMutex);
    g_rules = std::move(rules);
    g_redirects = std::move(redirects);
    return true;
}

struct Request {
    std::string uri; // as the client sent it, query included
    std::string body;
    bool tooLarge = false;
    bool started = false; // the first call of a request comes before its body
};

MHD_Result Send(MHD_Connection *connection, unsigned status, const std::string &html)
{
    MHD_Response *response = MHD_create_response_from_buffer(
        html.size(), const_cast<char *>(html.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                            "form-action 'self'; frame-ancestors 'none'");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

std::string Header(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string Field(const std::map<std::string, std::string> &fields, const char *name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// What grant a page may lead to: who, the site, the code, the policy.
std::string GrantWho(const std::map<std::string, std::string> &fields)
{
    const std::string user = Field(fields, "user");
    if (!user.empty() && user != "-" && IsGrantWord(user))
        return "user:" + user;
    const std::string client = Field(fields, "client");
    if (!client.empty() && client != "-" && IsGrantWord(client))
        return "client:" + client;
    return {};
}

std::string PageBinding(const std::map<std::string, std::string> &fields)
{
    return Field(fields, "policy") + "\n" + Field(fields, "code") + "\n" +
           GrantSite(Field(fields, "url")) + "\n" + GrantWho(fields);
}

bool Bypassable(const std::map<std::string, std::string> &fields)
{
    if (GrantWho(fields).empty() || GrantSite(Field(fields, "url")).empty())
        return false;
    const std::lock_guard<std::mutex> lock(g_rulesMutex);
    return g_rules.Allows(Field(fields, "policy"), Field(fields, "code"));
}

std::map<std::string, std::string> PageValues(const TemplateSet &set,
                                              const std::map<std::string, std::string> &fields,
                                              const std::string &language)
{
    std::map<std::string, std::string> values;
    for (const char *name : {"policy", "reason", "url", "client", "user"})
        values[name] = Field(fields, name);
    // The reason in the page's language: "reason.WORDS = ..." of categories.LANG.
    std::string key = "reason." + values["reason"];
    for (char &c : key)
        c = c == ' ' ? '_' : c;
    const std::string reason = set.CategoryName(key, language);
    if (!reason.empty())
        values["reason"] = reason;
    values["category_code"] = Field(fields, "code");
    std::string category = set.CategoryName(Field(fields, "code"), language);
    values["category"] = category.empty() ? Field(fields, "category") : category;
    values["time"] = LocalTime();
    return values;
}

// A policy with a page elsewhere: 302 to it. Every field in the Location is
// percent-escaped, so no request puts a line break into the header.
bool Redirect(MHD_Connection *connection, const std::map<std::string, std::string> &fields,
              MHD_Result &result)
{
    std::string location;
    {
        const std::lock_guard<std::mutex> lock(g_rulesMutex);
        const auto found = g_redirects.find(Field(fields, "policy"));
        if (found == g_redirects.end())
            return false;
        location = ExpandRedirect(found->second, fields);
    }
    MHD_Response *response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    result = MHD_NO;
    if (response == nullptr)
        return true;
    MHD_add_response_header(response, "Location", location.c_str());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    result = MHD_queue_response(connection, MHD_HTTP_FOUND, response);
    MHD_destroy_response(response);
    return true;
}

MHD_Result ShowPage(MHD_Connection *connection, const std::map<std::string, std::string> &fields)
{
    MHD_Result redirected = MHD_NO;
    if (Redirect(connection, fields, redirected))
        return redirected;
    const std::shared_ptr<const TemplateSet> set = CurrentTemplates();
    std::string language;
    const PageTemplate &page =
        set->Page(Field(fields, "policy"), Header(connection, "Accept-Language"), language);
    std::map<std::string, std::string> values = PageValues(*set, fields, language);
    const PageTemplate *form = set->Form(language);
    if (form != nullptr && Bypassable(fields)) {
        std::map<std::string, std::string> formValues = values;
        formValues["site"] = GrantSite(Field(fields, "url"));
        formValues["token"] = FormToken(g_key, PageBinding(fields), Now());
        formValues["minutes"] = std::to_string(g_settings.maxMinutes);
        values["bypass"] = form->Render(formValues);
    }
    return Send(connection, MHD_HTTP_FORBIDDEN, page.Render(values));
}

std::string Notice(const std::string &title, const std::string &text)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
           "</title></head><body><h1>" + EscapeHtml(title) + "</h1><p>" + text +
           "</p></body></html>\n";
}

bool AddGrant(const Grant &grant, std::string &error)
{
    const std::lock_guard<std::mutex> lock(g_grantsMutex);
    std::vector<Grant> grants;
    std::string text;
    std::string reason;
    if (ZyPort::PathExists(g_settings.grantsFile)) {
        // A file that does not verify is dropped whole: its grants never counted.
        if (ZyPort::ReadStateTextFile(g_settings.grantsFile, 1 << 20, text, reason) &&
            !ParseGrants(text, g_key, grants, reason))
            Say(g_settings.grantsFile + ": " + reason + "; replaced");
    }
    std::vector<Grant> kept;
    const int64_t now = Now();
    for (Grant &old : grants)
        if (old.expires > now &&
            !(old.who == grant.who && old.site == grant.site && old.code == grant.code))
            kept.push_back(std::move(old));
    kept.push_back(grant);
    if (!ZyPort::WritePrivateTextFile(g_settings.grantsFile, FormatGrants(kept, g_key), reason)) {
        error = g_settings.grantsFile + ": " + reason;
        return false;
    }
    return true;
}

MHD_Result GrantBypass(MHD_Connection *connection, const Request &request)
{
    std::map<std::string, std::string> fields;
    std::string error;
    if (request.tooLarge || !ParseQuery(request.body, fields, error))
        return Send(connection, MHD_HTTP_BAD_REQUEST,
                    Notice("Not granted", "The form was refused."));
    const int64_t now = Now();
    if (!TokenValid(g_key, Field(fields, "token"), PageBinding(fields), now) || !Bypassable(fields))
        return Send(
            connection, MHD_HTTP_FORBIDDEN,
            Notice("Not granted", "This form is out of date or was not made for this page."));
    int minutes = 0;
    const std::string asked = Field(fields, "minutes");
    if (asked.empty() || asked.size() > 4 ||
        asked.find_first_not_of("0123456789") != std::string::npos ||
        (minutes = std::stoi(asked)) < 1 || minutes > g_settings.maxMinutes)
        return Send(connection, MHD_HTTP_BAD_REQUEST,
                    Notice("Not granted",
                           "Minutes from 1 to " + std::to_string(g_settings.maxMinutes) + "."));
    bool grantor = false;
    {
        const std::lock_guard<std::mutex> lock(g_rulesMutex);
        grantor = g_rules.Grantor(Field(fields, "teacher"), Field(fields, "password"),
                                  Field(fields, "policy"));
    }
    if (!grantor) {
        Say("bypass refused: wrong password or no grantor for policy " + Field(fields, "policy") +
            " (user " + EncodePercent(Field(fields, "teacher")) + ")");
        return Send(connection, MHD_HTTP_FORBIDDEN,
                    Notice("Not granted", "The name or password is wrong, or it may not open "
                                          "sites for this policy."));
    }
    const Grant grant{GrantWho(fields), GrantSite(Field(fields, "url")), Field(fields, "code"),
                      now + 60 * static_cast<int64_t>(minutes)};
    if (!AddGrant(grant, error)) {
        Say("bypass not written: " + error);
        return Send(connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                    Notice("Not granted", "The grant could not be written."));
    }
    Say("bypass granted by " + Field(fields, "teacher") + ": " + grant.who + " " + grant.site +
        " " + grant.code + " for " + std::to_string(minutes) + " min");
    return Send(connection, MHD_HTTP_OK,
                Notice("Opened", EscapeHtml(grant.site) + " is open for " +
                                     std::to_string(minutes) + " minutes."));
}

MHD_Result Answer(void *, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *upload, size_t *uploadSize, void **state)
{
    auto *request = static_cast<Request *>(*state);
    if (request == nullptr)
        return MHD_NO;
    const std::string path(url);
    if (std::strcmp(method, "POST") == 0 && path == "/bypass") {
        if (!request->started) {
            request->started = true;
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            if (request->body.size() + *uploadSize > kMaxQuery)
                request->tooLarge = true;
            else
                request->body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        return GrantBypass(connection, *request);
    }
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return Send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, Notice("Not here", ""));
    if (path != "/blocked" && path != "/")
        return Send(connection, MHD_HTTP_NOT_FOUND, Notice("Not here", ""));
    const size_t question = request->uri.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : request->uri.substr(question + 1);
    std::map<std::string, std::string> fields;
    std::string error;
    if (!ParseQuery(query, fields, error))
        return Send(connection,
                    query.size() > kMaxQuery ? MHD_HTTP_URI_TOO_LONG : MHD_HTTP_BAD_REQUEST,
                    Notice("Blocked", "This request is blocked."));
    return ShowPage(connection, fields);
}

void *Begin(void *, const char *uri, MHD_Connection *)
{
    auto *request = new Request;
    request->uri = uri == nullptr ? "" : uri;
    return request;
}

void End(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    delete static_cast<Request *>(*state);
    *state = nullptr;
}

bool ParseListen(const std::string &text, sockaddr_storage &address, std::string &error)
{
    const size_t colon = text.rfind(':');
    std::string host = text.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
        std::stoi(port) > 65535) {
        error = "--listen " + text + ": not ADDRESS:PORT";
        return false;
    }
    std::memset(&address, 0, sizeof address);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(std::stoi(port)));
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) == 1)
            return true;
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1)
            return true;
    }
    error = "--listen " + text + ": not a numeric address";
    return false;
}

bool ParseArguments(int argc, char **argv, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 == argc) {
            error = option.rfind("--", 0) == 0 ? option + " needs a value"
                                               : "unknown argument " + option;
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--listen")
            g_settings.listen = value;
        else if (option == "--templates")
            g_settings.templates = value;
        else if (option == "--bypass")
            g_settings.rules.push_back(value);
        else if (option == "--passwords")
            g_settings.passwordsFile = value;
        else if (option == "--bypass-key")
            g_settings.keyFile = value;
        else if (option == "--redirects")
            g_settings.redirectsFile = value;
        else if (option == "--grants")
            g_settings.grantsFile = value;
        else if (option == "--bypass-minutes") {
            if (value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                (g_settings.maxMinutes = std::stoi(value)) < 1) {
                error = "--bypass-minutes " + value + ": not a number of minutes";
                return false;
            }
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    if (g_settings.listen.empty()) {
        error = "--listen ADDRESS:PORT is needed";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    if (!ParseArguments(argc, argv, error)) {
        Say(error);
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!g_settings.keyFile.empty() && !ReadGrantKey(g_settings.keyFile, g_key, error)) {
        Say(error);
        return 1;
    }
    sockaddr_storage address{};
    if (!ParseListen(g_settings.listen, address, error) || !Load(error)) {
        Say(error);
        return 1;
    }
    // The signals wait in this thread; the server's threads never take them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG |
                           (address.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0);
    MHD_Daemon *daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Answer, nullptr, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr *>(&address), MHD_OPTION_URI_LOG_CALLBACK, &Begin, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &End, nullptr, MHD_OPTION_CONNECTION_LIMIT, 256u,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, 64u, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
        MHD_OPTION_THREAD_POOL_SIZE, 4u, MHD_OPTION_END);
    if (daemon == nullptr) {
        Say("cannot listen on " + g_settings.listen + ": " + std::strerror(errno));
        return 1;
    }
    Say("serving on " + g_settings.listen);
    while (true) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        if (signal != SIGHUP)
            break;
        if (Load(error))
            Say("reloaded " + g_settings.templates);
        else
            Say("reload refused, the pages in force stay: " + error);
    }
    MHD_stop_daemon(daemon);
    return 0;
}
