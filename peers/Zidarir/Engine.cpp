#include "Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ControlFile.h"
#include "DatabaseSnapshot.h"
#include "Guard.h"
#include "Journal.h"
#include "Profile.h"
#include "RatingDb.h"
#include "RemoteRater.h"
#include "ZyPort/File.h"
#include "ZyPort/FileCopy.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace Zidarir {

namespace {

// Used when InitEngine gets a null or empty first argument.
constexpr char kDefaultControlFile[] = "Zidarir.ini";
constexpr char kComponent[] = "Zidarir";
// Longest text the stand-in accepts from a caller (arguments, URL parts).
constexpr uint32_t kMaxTextLength = 65536;

// Log levels of the stand-in's own messages.
enum : int32_t { kEngineLogError = 1, kEngineLogInfo = 2, kEngineLogDetail = 3 };

// Values stored by SetOption. InitEngine replaces the whole set, so options have to be set again
// after each successful start.
struct Options {
    ZY_UF_PROXY_INFO proxy{};
    ZY_UF_SERVER_INFO server{};
    uint32_t protocol = 0;
    uint32_t ratingType = 0;
    uint32_t cacheSize = 0;
    uint32_t cacheLife = 0;
    // In milliseconds; 0 means not set and gives way to kDefaultTimeoutMs in MakeRemoteSettings.
    uint32_t timeout = 0;
};

struct State {
    ZyPort::RecursiveLock lock;
    std::string folder;
    bool folderKnown = false;
    std::string controlFile = kDefaultControlFile;
    std::string profileText;
    // The settings in force; a rating holds the profile it began with, and
    // the last holder frees it (the texts a record hands out live on).
    std::shared_ptr<const Profile> profile = std::make_shared<Profile>();
    bool profileRead = false; // profile comes from controlFile, not the built-in one
    std::string refusal;      // the last reason a text was not taken, said once
    // The rating database named by the control file, from a snapshot taken at
    // the engine's start and renewed when the file changes; a rating in flight
    // keeps the database it began with.
    std::shared_ptr<LiveDatabase> database;
    // Rating from the DNS rating service (the control file names its zone):
    // its cache, and the settings in force, made again after every change.
    RemoteRater remote;
    std::shared_ptr<const RemoteSettings> remoteSettings;
    bool initialized = false;
    bool environment = false;
    uint8_t logEnabled = 0;
    ZY_UF_LOG_CALLBACK logCallback = nullptr;
    ZY_UF_LOG_LEVEL_FILTER logFilter = nullptr;
    Options options;
};

State &TheState()
{
    // Built on the first call; the language guarantees that threads arriving together construct it
    // just once.
    static State state;
    return state;
}

// Caller holds the lock.
const std::string &Folder(State &state)
{
    // The module's folder is looked up once and then kept. The flag, not an empty string, marks it
    // as known, so an empty result is not looked up again.
    if (!state.folderKnown) {
        uint32_t error = 0;
        state.folder =
            ZyPort::SplitDriveAndFolder(ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error));
        state.folderKnown = true;
    }
    return state.folder;
}

// Reads the control file again (every call but a rating does) and returns the
// profile in force. A text that is not whole or does not parse changes
// nothing: the settings read before stay, and the reason goes to standard
// error once (and to *problem). Caller holds the lock.
std::shared_ptr<const Profile> Refresh(State &state, std::string *problem = nullptr)
{
    const std::string &folder = Folder(state);
    const std::string path = InFolder(state.controlFile, folder);
    std::string text;
    std::string why;
    if (ReadControlFile(path, text, why) != ControlRead::NotWhole &&
        (!state.profileRead || text != state.profileText)) {
        Profile parsed = ParseProfile(text, folder);
        parsed.order = ParsePassOrder(text);
        why = !parsed.error.empty() ? parsed.error : parsed.order.error;
        if (why.empty()) {
            state.profile = std::make_shared<Profile>(std::move(parsed));
            state.profileText = std::move(text);
            state.profileRead = true;
            state.refusal.clear();
            state.remoteSettings.reset();
        }
    }
    if (!why.empty()) {
        if (problem != nullptr)
            *problem = why;
        if (why != state.refusal)
            std::fprintf(stderr, "Zidarir: control file \"%s\" not read: %s; %s\n", path.c_str(),
                         why.c_str(),
                         state.profileRead ? "the settings read before stay" : "none in force");
        state.refusal = why;
    }
    return state.profile;
}

// The status of a call: the control file's value when it names one, else the
// stand-in's own.
int32_t Decide(const Profile &profile, const std::string &key, int32_t natural)
{
    // An entry wins in both directions: -3 for "allocEnv" makes a started engine refuse, and a
    // positive number lets the call succeed before any start. Callers must therefore not read a
    // positive status as proof that their arguments were valid.
    const auto it = profile.statuses.find(key);
    return it != profile.statuses.end() ? it->second : natural;
}

// Adds the status to the line, so a refused call reads "allocEnv -> -3".
void Journal(const Profile &profile, const std::string &line, int32_t status)
{
    AppendJournal(profile.journalPath, line + " -> " + std::to_string(status));
}

// A caller's NUL-terminated text, bounded.
std::string TextArg(const char *text)
{
    // strnlen stops at the limit, so a text without a terminator is not searched further than
    // 65536 bytes; a longer text is cut there.
    return text != nullptr ? std::string(text, strnlen(text, kMaxTextLength)) : std::string();
}

// Keeps a null pointer and an empty text apart in the journal, which TextArg alone would merge.
std::string TextOrNull(const char *text)
{
    return text != nullptr ? Quoted(TextArg(text)) : std::string("null");
}

// N comes from the array type, so a field filled to its last byte without a NUL is read to its end
// and no further: four characters in a char[4] give a text of length 4.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Sends a message to the caller's log callback when logging is on and the
// caller's filter wants the level; message() makes its text only then. Called
// without the lock.
template <typename Message>
void EngineLog(int32_t level, const char *function, int32_t line, int32_t error, Message message)
{
    State &state = TheState();
    ZY_UF_LOG_CALLBACK callback;
    ZY_UF_LOG_LEVEL_FILTER filter;
    {
        // The two pointers are copied under the lock and called after it is released. A slow
        // callback then blocks nobody, and one that calls the engine again does not run inside a
        // locked section.
        Guard guard(state.lock);
        if (state.logEnabled == 0)
            return;
        callback = state.logCallback;
        filter = state.logFilter;
    }
    // Without a filter each level passes; with one, a result of 0 drops the message before its
    // text is built.
    if (callback == nullptr || (filter != nullptr && filter(level) == 0))
        return;
    const std::string text = message();
    // The text is a local string, so the pointer is good only until the callback returns.
    callback(level, function, "Engine.cpp", line, kComponent, error, text.c_str());
}

// Size 0 stands for an unknown option, which SetOption and GetOption rely on. A new option needs
// its size here and, if it is a plain number, its field in OptionValue too.
size_t OptionSize(uint32_t option)
{
    switch (option) {
    case ZY_UF_OPTION_SERVER:
        return sizeof(ZY_UF_SERVER_INFO);
    case ZY_UF_OPTION_PROXY:
        return sizeof(ZY_UF_PROXY_INFO);
    case ZY_UF_OPTION_RATING_TYPE:
    case ZY_UF_OPTION_CACHE_SIZE:
    case ZY_UF_OPTION_CACHE_LIFE:
    case ZY_UF_OPTION_TIMEOUT:
    case ZY_UF_OPTION_PROTOCOL:
        return sizeof(uint32_t);
    default:
        return 0;
    }
}

// Covers only the plain numbers. For the server, the proxy and unknown options it returns null, so
// callers must have dealt with those before they copy through the pointer.
uint32_t *OptionValue(Options &options, uint32_t option)
{
    switch (option) {
    case ZY_UF_OPTION_RATING_TYPE:
        return &options.ratingType;
    case ZY_UF_OPTION_CACHE_SIZE:
        return &options.cacheSize;
    case ZY_UF_OPTION_CACHE_LIFE:
        return &options.cacheLife;
    case ZY_UF_OPTION_TIMEOUT:
        return &options.timeout;
    case ZY_UF_OPTION_PROTOCOL:
        return &options.protocol;
    default:
        return nullptr;
    }
}

// Journal text of an option value that has the right size.
std::string DescribeOption(uint32_t option, const void *value)
{
    std::ostringstream out;
    if (option == ZY_UF_OPTION_PROXY) {
        // Copied into a local record because the caller's pointer need not be aligned for this
        // type.
        ZY_UF_PROXY_INFO proxy;
        std::memcpy(&proxy, value, sizeof proxy);
        // For the password only the length is written, so the text itself stays out of the
        // journal.
        out << " enable=" << proxy.dwEnable << " port=" << proxy.ui16Port
            << " server=" << Quoted(FieldText(proxy.szServer))
            << " user=" << Quoted(FieldText(proxy.szUser))
            << " password=" << FieldText(proxy.szPassword).size() << "chars";
    } else if (option == ZY_UF_OPTION_SERVER) {
        ZY_UF_SERVER_INFO server;
        std::memcpy(&server, value, sizeof server);
        out << " port=" << server.ui16Port << " server=" << Quoted(FieldText(server.szServer));
    } else {
        uint32_t number;
        std::memcpy(&number, value, sizeof number);
        out << " value=" << number;
    }
    return out.str();
}

// Fills the result record from the rating table.
void FillResult(const Rating &rating, ZY_UF_RATING_RESULT &result)
{
    std::memset(&result, 0, sizeof result);
    result.dwFlags = rating.source | (rating.pharming ? ZY_UF_RATING_PHARMING : 0u);
    const size_t stored = std::min<size_t>(rating.categories.size(), ZY_UF_MAX_CATEGORIES);
    for (size_t i = 0; i < stored; ++i)
        result.ai8Categories[i] = rating.categories[i];
    result.dwCategoryCount =
        rating.count ? *rating.count : static_cast<uint32_t>(rating.categories.size());
    result.dwCredLevel = rating.level;
    result.ui8CredScore = rating.score;
    result.pcszRealIP = rating.realIP != nullptr ? rating.realIP->c_str() : nullptr;
}

// Fills the result record from a database entry: its categories, the
// credibility values its categories state (else the default rating's), rated
// in the local database.
void FillResult(const CategorySet &set, const Rating &defaults, ZY_UF_RATING_RESULT &result)
{
    std::memset(&result, 0, sizeof result);
    result.dwFlags = kSourceLocalDatabase;
    // Codes are stored as signed bytes, so 200 appears as -56 and a reader has to cast it back to
    // unsigned. The loop expects set.count to fit the result's array.
    for (uint8_t i = 0; i < set.count; ++i)
        result.ai8Categories[i] = static_cast<int8_t>(set.codes[i]);
    result.dwCategoryCount = set.count;
    // The flag decides, not the value, so a level of 0 that the categories really state is kept
    // and not replaced by the default.
    result.dwCredLevel = (set.flags & kSetHasLevel) != 0 ? set.level : defaults.level;
    result.ui8CredScore = (set.flags & kSetHasScore) != 0 ? set.score : defaults.score;
}

// Copies everything by value. A rating can therefore go on using its settings without the lock
// while SetOption changes the options.
std::shared_ptr<const RemoteSettings> MakeRemoteSettings(const Options &options,
                                                         const Profile &profile)
{
    auto settings = std::make_shared<RemoteSettings>();
    // A protocol other than kProtocolHttps, including the initial 0, is treated as DNS.
    settings->protocol = options.protocol == kProtocolHttps ? kProtocolHttps : kProtocolDns;
    settings->server = FieldText(options.server.szServer);
    settings->port = options.server.ui16Port;
    settings->timeoutMs = options.timeout != 0 ? options.timeout : kDefaultTimeoutMs;
    settings->cacheSize = options.cacheSize;
    settings->cacheLifetime = options.cacheLife;
    settings->useProxy = options.proxy.dwEnable != 0;
    settings->proxyServer = FieldText(options.proxy.szServer);
    settings->proxyPort = options.proxy.ui16Port;
    settings->proxyUser = FieldText(options.proxy.szUser);
    settings->proxyPassword = FieldText(options.proxy.szPassword);
    settings->zone = profile.serviceZone;
    settings->dohPath = profile.serviceDohPath;
    settings->caFile = profile.serviceCaFile;
    return settings;
}

// A rating from the rating service. A failure fills no rating (score 0, so the
// filter's error mode decides); note gets the journal's words.
int32_t RateRemotely(const char *call, RemoteRater &rater, const RemoteSettings &settings,
                     const Profile &profile, std::string_view host, std::string_view path,
                     ZY_UF_RATING_RESULT &result, std::string &note)
{
    RemoteRating rating;
    std::string why;
    // A pass order decides from the service's answers as from the database's.
    const int32_t status =
        profile.order.Empty() ? rater.Rate(settings, host, path, rating, why)
                              : rater.RateInOrder(settings, profile.order, host, path, rating, why);
    if (!profile.journalPath.empty()) // the journal's words only for a journal
        note = " source=" + std::to_string(rating.source) +
               " queries=" + std::to_string(rating.queries) +
               (status <= 0 ? " failed=" + Quoted(why) : std::string()) +
               (status > 0 && rating.failed <= 0 ? " failed=" + Quoted(rating.failedWhy)
                                                 : std::string());
    if (status <= 0) {
        std::memset(&result, 0, sizeof result);
        EngineLog(kEngineLogError, call, __LINE__, status,
                  [&] { return "rating service: " + why; });
        return status;
    }
    if (rating.failed <= 0)
        EngineLog(kEngineLogError, call, __LINE__, rating.failed, [&] {
            return "rating service: " + rating.failedWhy + "; rated from the names listed";
        });
    if (rating.listed)
        FillResult(rating.set, profile.defaultRating, result);
    else
        FillResult(profile.defaultRating, result);
    result.dwFlags = (result.dwFlags & ~0xFFu) | rating.source;
    return Decide(profile, call, kStatusOk);
}

// A part of the URL record: a pointer with a length, never read past.
bool UrlPart(const char *text, uint32_t length, std::string_view &out)
{
    // Null is accepted only with length 0. Null with length 5 is refused, and so is a length of
    // 65537, one above the limit.
    if (length > kMaxTextLength || (text == nullptr && length != 0))
        return false;
    // The view does not copy the text, so the caller's buffer must stay valid until the rating
    // returns.
    out = text != nullptr ? std::string_view(text, length) : std::string_view();
    return true;
}

// Rates a host (and the path, for the database's URL prefixes): a [Host]
// section of the control file, else the database, else [Default]. details()
// gives the journal text of the call's arguments, made only for a journal.
template <typename Details>
int32_t Rate(const char *call, std::string_view host, std::string_view path, Details details,
             ZY_UF_RATING_RESULT *result)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    std::shared_ptr<LiveDatabase> live;
    std::shared_ptr<const RemoteSettings> remote;
    bool ready;
    {
        Guard guard(state.lock);
        profile = state.profile;
        live = state.database;
        ready = state.initialized && state.environment;
        if (ready && !profile->serviceZone.empty() && !state.remoteSettings)
            state.remoteSettings = MakeRemoteSettings(state.options, *profile);
        remote = state.remoteSettings;
    }
    const std::shared_ptr<const RatingDbFile> database =
        ready && live ? live->Current(ZyPort::TickCountMs()) : nullptr;
    int32_t status = kStatusNotReady;
    std::string remoteNote;
    if (ready) {
        const Rating *listed = nullptr;
        if (!profile->exactHosts.empty() || !profile->domainHosts.empty())
            listed = profile->FindListed(std::string(host));
        CategorySet set;
        bool unfinished = false; // an expression set that could not match to the end
        const bool rated = listed == nullptr && !remote &&
                           (!profile->order.Empty()
                                ? RateInOrder(database ? &database->Db() : nullptr, profile->order,
                                              host, path, set, &unfinished)
                                : database && database->Db().Rate(host, path, set, &unfinished));
        if (unfinished) {
            std::memset(result, 0, sizeof *result);
            status = kStatusDatabase;
        } else if (listed == nullptr && remote) {
            status = RateRemotely(call, state.remote, *remote, *profile, host, path, *result,
                                  remoteNote);
        } else if (rated) {
            FillResult(set, profile->defaultRating, *result);
            status = Decide(*profile, call, kStatusOk);
        } else {
            const Rating &rating = listed != nullptr ? *listed : profile->defaultRating;
            FillResult(rating, *result);
            status = rating.status ? *rating.status : Decide(*profile, call, kStatusOk);
        }
    }
    if (!profile->journalPath.empty())
        Journal(*profile, std::string(call) + details() + remoteNote, status);
    EngineLog(kEngineLogDetail, call, __LINE__, status,
              [&] { return "rated " + std::string(host); });
    return status;
}

// Takes the first snapshot of the database the control file names (none:
// database stays empty). The reason of a failure goes to standard error as
// well: the caller's log is not connected before the engine starts; so do the
// changes of the file that cannot be used later. Called without the lock: the
// file is read whole to check it.
int32_t OpenDatabase(const Profile &profile, std::shared_ptr<LiveDatabase> &database,
                     std::string &journalNote)
{
    if (profile.databasePath.empty())
        return kStatusOk;
    const std::string folder = SnapshotFolder(profile.snapshotFolder);
    if (folder.empty()) {
        const std::string where =
            profile.snapshotFolder.empty()
                ? ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId())
                : profile.snapshotFolder;
        std::fprintf(stderr,
                     "Zidarir: WARNING: no private snapshot folder (%s is another user's, a link "
                     "or no folder); this process keeps its own copy of the rating database in "
                     "memory\n",
                     where.c_str());
    }
    // Snapshots of processes that ended (also killed ones) go.
    SweepSnapshots(folder);
    auto file = std::make_shared<LiveDatabase>(
        profile.databasePath, folder, profile.databaseCheckMs,
        [](const std::string &problem) { std::fprintf(stderr, "Zidarir: %s\n", problem.c_str()); });
    std::string why;
    if (!file->Start(ZyPort::TickCountMs(), &why)) {
        const std::string message =
            "rating database \"" + profile.databasePath + "\" not loaded: " + why;
        std::fprintf(stderr, "Zidarir: %s\n", message.c_str());
        journalNote = " database=" + Quoted(message);
        return kStatusDatabase;
    }
    database = std::move(file);
    return kStatusOk;
}

} // namespace

int32_t InitEngine(const char *call, const char *arg1, const char *arg2)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    std::string databaseNote;
    std::string problem;
    bool settingsRead;
    {
        Guard guard(state.lock);
        const std::string control = TextArg(arg1);
        const std::string name = control.empty() ? std::string(kDefaultControlFile) : control;
        if (name != state.controlFile) {
            // Another file: nothing read from the old one is kept.
            state.controlFile = name;
            state.profile = std::make_shared<Profile>();
            state.profileText.clear();
            state.profileRead = false;
        }
        profile = Refresh(state, &problem);
        settingsRead = state.profileRead;
        if (!settingsRead) {
            // No rating on the built-in settings meanwhile either.
            state.initialized = false;
            state.environment = false;
        }
        status = Decide(*profile, call, kStatusOk);
    }
    std::shared_ptr<LiveDatabase> database;
    if (!settingsRead) {
        // Nothing whole to start from: rating with the built-in settings
        // would drop a pass order or a database the policy needs.
        databaseNote = " control=" + Quoted(problem);
        status = kStatusDatabase;
    }
    if (status > 0)
        status = OpenDatabase(*profile, database, databaseNote);
    if (status > 0) {
        Guard guard(state.lock);
        // A rating under way keeps the database it took.
        state.database = std::move(database);
        state.initialized = true;
        state.environment = false;
        state.logEnabled = 0;
        state.logCallback = nullptr;
        state.logFilter = nullptr;
        state.options = Options();
        state.remoteSettings.reset();
        state.remote.Purge();
    }
    Journal(*profile,
            std::string(call) + " arg1=" + TextOrNull(arg1) + " arg2=" + TextOrNull(arg2) +
                databaseNote,
            status);
    return status;
}

int32_t UninitEngine(const char *call)
{
    // Sent first, because the callback is cleared further down.
    EngineLog(kEngineLogInfo, call, __LINE__, 0, [] { return std::string("shutting down"); });
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status = Decide(*profile, call, state.initialized ? kStatusOk : kStatusNotReady);
        if (status > 0) {
            state.initialized = false;
            state.environment = false;
            // Ratings under way hold their own reference, so the database goes away when the last
            // of them ends.
            state.database.reset();
            state.logEnabled = 0;
            state.logCallback = nullptr;
            state.logFilter = nullptr;
        }
    }
    Journal(*profile, call, status);
    return status;
}

// Checks and records the call but does not open the path. A null path is reported before a missing
// start.
int32_t ImportPatterns(const char *path)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        const int32_t natural = path == nullptr     ? kStatusBadArgument
                                : state.initialized ? kStatusOk
                                                    : kStatusNotReady;
        status = Decide(*profile, "importPatterns", natural);
    }
    Journal(*profile, "importPatterns path=" + TextOrNull(path), status);
    return status;
}

int32_t InitLog(int32_t zero, ZY_UF_LOG_CALLBACK callback, ZY_UF_LOG_LEVEL_FILTER filter)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status = Decide(*profile, "initLog", state.initialized ? kStatusOk : kStatusNotReady);
        if (status > 0) {
            // Storing the callbacks sends nothing yet: EngineLog stays silent until EnableLog sets
            // logEnabled.
            state.logCallback = callback;
            state.logFilter = filter;
        }
    }
    Journal(*profile,
            "initLog zero=" + std::to_string(zero) +
                " callback=" + (callback != nullptr ? "set" : "null") +
                " filter=" + (filter != nullptr ? "set" : "null"),
            status);
    return status;
}

int32_t EnableLog(uint8_t enable)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status = Decide(*profile, "enableLog", state.initialized ? kStatusOk : kStatusNotReady);
        if (status > 0)
            state.logEnabled = enable;
    }
    Journal(*profile, "enableLog value=" + std::to_string(enable), status);
    // Reads the flag just stored, so a call that switches logging off sends no message.
    EngineLog(kEngineLogInfo, "enableLog", __LINE__, 0,
              [] { return std::string("logging enabled"); });
    return status;
}

int32_t PurgeCache()
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status = Decide(*profile, "purgeCache", state.initialized ? kStatusOk : kStatusNotReady);
    }
    // Runs after the lock is released, so clearing the cache does not hold up other calls. A
    // refused purge leaves the cache alone.
    if (status > 0)
        state.remote.Purge();
    Journal(*profile, "purgeCache", status);
    EngineLog(kEngineLogInfo, "purgeCache", __LINE__, status,
              [] { return std::string("cache purged"); });
    return status;
}

int32_t SetOption(uint32_t option, const void *value, uint32_t size)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    const size_t expected = OptionSize(option);
    // The size must match exactly: 8 bytes for an option of 4 are refused just like 2.
    const bool wellFormed = expected != 0 && value != nullptr && size == expected;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        int32_t natural = kStatusOk;
        if (expected == 0)
            natural = kStatusUnknownOption;
        else if (!wellFormed)
            natural = kStatusBadArgument;
        else if (!state.initialized)
            natural = kStatusNotReady;
        // Asks twice, the more specific key last: with "setOption" at -3 and "setOption.5" at 1,
        // option 5 succeeds while the others fail.
        status = Decide(*profile, "setOption", natural);
        status = Decide(*profile, "setOption." + std::to_string(option), status);
        // The second test is needed because the control file can force a positive status. Without
        // it an unknown option would be copied through the null pointer from OptionValue.
        if (status > 0 && wellFormed) {
            if (option == ZY_UF_OPTION_PROXY)
                std::memcpy(&state.options.proxy, value, sizeof state.options.proxy);
            else if (option == ZY_UF_OPTION_SERVER)
                std::memcpy(&state.options.server, value, sizeof state.options.server);
            else
                std::memcpy(OptionValue(state.options, option), value, sizeof(uint32_t));
            // Server, proxy, timeout and cache values are copied into the remote settings, so they
            // must be made again.
            state.remoteSettings.reset();
        }
    }
    Journal(*profile,
            "setOption id=" + std::to_string(option) + " size=" + std::to_string(size) +
                (wellFormed ? DescribeOption(option, value) : std::string()),
            status);
    return status;
}

int32_t GetOption(uint32_t option, void *value, uint32_t *size)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        const size_t expected = OptionSize(option);
        int32_t natural = kStatusOk;
        // There is no test for a started engine, so the stored options can be read at any time.
        // Unlike in SetOption, a buffer larger than needed is accepted.
        if (expected == 0)
            natural = kStatusUnknownOption;
        else if (value == nullptr || size == nullptr)
            natural = kStatusBadArgument;
        else if (*size < expected)
            natural = kStatusBufferTooSmall;
        status = Decide(*profile, "getOption", natural);
        // Tests natural as well, since a forced success must not write through a null pointer or
        // into a short buffer.
        if (natural == kStatusOk && status > 0) {
            if (option == ZY_UF_OPTION_PROXY)
                std::memcpy(value, &state.options.proxy, expected);
            else if (option == ZY_UF_OPTION_SERVER)
                std::memcpy(value, &state.options.server, expected);
            else
                std::memcpy(value, OptionValue(state.options, option), expected);
        }
        // Also written on failure, so a caller can learn the size: asking for the timeout with
        // *size at 2 returns kStatusBufferTooSmall and sets *size to 4.
        if (size != nullptr && expected != 0)
            *size = static_cast<uint32_t>(expected);
    }
    Journal(*profile, "getOption id=" + std::to_string(option), status);
    return status;
}

int32_t GetVersion(const char *call, char *buffer, uint32_t size)
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status =
            Decide(*profile, call, buffer != nullptr && size != 0 ? kStatusOk : kStatusBadArgument);
    }
    // Checks the buffer again because the control file can make the status positive for a null or
    // empty one.
    if (status > 0 && buffer != nullptr && size != 0) {
        const char *version = std::strcmp(call, "getEngineVersion") == 0 ? "1.0.0" : "1";
        // Keeps one byte for the terminator and cuts the rest without an error: with size 4,
        // "1.0.0" gives a length of 3 and the caller reads "1.0".
        const size_t length = std::min<size_t>(std::strlen(version), size - 1);
        std::memcpy(buffer, version, length);
        buffer[length] = '\0';
    }
    Journal(*profile, call, status);
    return status;
}

int32_t AllocEnv()
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        status = Decide(*profile, "allocEnv", state.initialized ? kStatusOk : kStatusNotReady);
        // The environment is only this flag; nothing is allocated, and ratings are refused while
        // it is false.
        if (status > 0)
            state.environment = true;
    }
    Journal(*profile, "allocEnv", status);
    return status;
}

int32_t FreeEnv()
{
    State &state = TheState();
    std::shared_ptr<const Profile> profile;
    int32_t status;
    {
        Guard guard(state.lock);
        profile = Refresh(state);
        // Freeing twice is harmless; only an engine that never started refuses.
        status = Decide(*profile, "freeEnv", state.initialized ? kStatusOk : kStatusNotReady);
        if (status > 0)
            state.environment = false;
    }
    Journal(*profile, "freeEnv", status);
    return status;
}

int32_t RateUrlEx(uint32_t one, const ZY_UF_URL_INFO *url, uint32_t port, const char *ip,
                  ZY_UF_RATING_RESULT *result)
{
    std::string_view host, path, agent;
    // The order matters: url is tested for null before its fields are read, and the short circuit
    // stops at the first bad part.
    const bool valid = one == 1 && url != nullptr && result != nullptr &&
                       UrlPart(url->pcszHost, url->dwHostLength, host) &&
                       UrlPart(url->pcszPath, url->dwPathLength, path) &&
                       UrlPart(url->pcszUserAgent, url->dwUserAgentLength, agent);
    if (!valid) {
        State &state = TheState();
        std::shared_ptr<const Profile> profile;
        {
            Guard guard(state.lock);
            // Takes the profile in force without rereading the control file, as the other paths of
            // a rating do.
            profile = state.profile;
        }
        Journal(*profile, "rateURLEx invalid", kStatusBadArgument);
        return kStatusBadArgument;
    }
    // Captures by reference, which works because Rate runs it before returning. The agent, port
    // and address go only into this journal text and do not affect the rating.
    const auto details = [&] {
        std::ostringstream out;
        out << " one=" << one << " flag=" << url->dwRequestFlag << " https=" << url->dwIsHttps
            << " host=" << Quoted(std::string(host)) << " path=" << Quoted(std::string(path))
            << " agent=" << Quoted(std::string(agent)) << " port=" << port
            << " ip=" << TextOrNull(ip);
        return out.str();
    };
    return Rate("rateURLEx", host, path, details, result);
}

int32_t RateUrl(const char *url, ZY_UF_RATING_RESULT *result)
{
    // Returns before anything is written to the journal, unlike the invalid case of RateUrlEx.
    if (url == nullptr || result == nullptr)
        return kStatusBadArgument;
    const std::string text = TextArg(url);
    // The host is what lies between the scheme and the first '/', ':' or '?'.
    size_t start = text.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = text.find_first_of("/:?", start);
    const std::string host = text.substr(start, end == std::string::npos ? end : end - start);
    // A search of its own, since the host may have ended at a port: in the example the slash is at
    // 15 and the path is "/x". The path runs to the end of the text, so a query after it is
    // included.
    const size_t slash = text.find('/', start);
    const std::string path = slash == std::string::npos ? std::string() : text.substr(slash);
    // host and path are locals passed as views, which is enough because Rate finishes with them
    // before it returns.
    return Rate(
        "rateURL", host, path, [&] { return " url=" + Quoted(text); }, result);
}

} // namespace Zidarir
