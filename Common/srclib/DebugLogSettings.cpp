// Reading the debug log's settings ("ZyProxy.ini", section by session kind).
#include "ZyCommon/DebugLogSettings.h"

#include <cstring>
#include <string_view>

#include "ZyCommon/Exception.h"
#include "ZyCommon/Utility.h"
#include "ZyCommon/ZyComn_IniFile.h"
#include "ZyPort/System.h"
#include "ZyPort/Text.h"

namespace ZyCommon::DebugSettings {

namespace {

// Read picks one of these two sections by the kind of session, so a service and an interactive
// process can have different settings in the same file.
constexpr char kServiceSection[] = "ServiceSession";
constexpr char kInteractiveSection[] = "InteractiveSession";

// These defaults serve both SetDefaults and ReadKeys, so a setting has the same fallback whether
// its key or the whole storage is unavailable.
constexpr uint32_t kDefaultLevel = 256;
constexpr char kDefaultLogFolder[] = "c:\\temp\\";
constexpr char kDefaultLogPrefix[] = "QEL_";
constexpr char kDefaultLogExtension[] = "log";

// The log file's default name by owner: 0 and 2 the proxy, 1 the firewall.
const char *DefaultLogFile(uint32_t owner)
{
    switch (owner) {
    case 0:
    case 2:
        return "ZyProxy";
    case 1:
        return "ZyPfw";
    default:
        return "";
    }
}

// Copies at most N - 1 bytes and always ends with NUL.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    // One byte is kept back for the NUL: a field of 4 takes "abcdef" as "abc". The bytes behind
    // the NUL keep their old content.
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

// Converts and copies at most N - 1 units (never half a surrogate pair), NUL-terminated.
template <size_t N>
void CopyWide(char16_t (&field)[N], const char (&text)[N])
{
    // strnlen stops at N, so a field without a NUL is not read past its end.
    const std::u16string wide = ZyPort::MultiByteToUtf16(std::string_view(text, strnlen(text, N)));
    size_t count = wide.size() < N - 1 ? wide.size() : N - 1;
    // True when the last unit to be copied is a high surrogate and its partner falls outside. With
    // N = 4 and the units 'a', 'b', high, low, count starts at 3, wide[2] is the high half, and
    // count drops to 2. The test of count comes before the index, which would otherwise wrap at 0.
    const bool cutsPair =
        count < wide.size() && count > 0 && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF;
    if (cutsPair) {
        --count;
    }
    std::memcpy(field, wide.data(), count * sizeof(char16_t));
    field[count] = u'\0';
}

// The default file name depends on dwLogOwner, so the owner must be set before this runs. The
// owner, time, session flag and logger name are left as they are.
void SetDefaults(DebugConfig &config)
{
    config.bEnable = 0;
    config.dwLevel = kDefaultLevel;
    config.dwLogProcess = 0;
    config.dwLogUnitType = 0;
    CopyText(config.szLogFolder, kDefaultLogFolder);
    CopyText(config.szLogPrefix, kDefaultLogPrefix);
    CopyText(config.szLogFile, DefaultLogFile(config.dwLogOwner));
    CopyText(config.szLogExtension, kDefaultLogExtension);
    config.bRobust = 0;
    config.bDebugger = 0;
}

// Reads the keys in their fixed order; a storage exception stops it midway.
void ReadKeys(Storage::Base &storage, DebugConfig &config)
{
    // Each field is stored right after its key is read, so when a later read throws, the fields
    // not yet reached still hold what SetDefaults gave them.
    std::string text;
    // Any value other than 0 counts as on and is stored as 1; the same goes for Robust and
    // Debugger.
    config.bEnable = storage.GetDword("Enable", 0) != 0 ? 1 : 0;
    config.dwLevel = storage.GetDword("Level", kDefaultLevel);
    config.dwLogProcess = storage.GetDword("LogProcess", 0);
    config.dwLogUnitType = storage.GetDword("LogUnitType", 0);
    storage.GetString(text, "LogFolder", kDefaultLogFolder);
    CopyText(config.szLogFolder, text);
    storage.GetString(text, "LogPrefix", kDefaultLogPrefix);
    CopyText(config.szLogPrefix, text);
    storage.GetString(text, "LogFile", DefaultLogFile(config.dwLogOwner));
    CopyText(config.szLogFile, text);
    storage.GetString(text, "LogExtension", kDefaultLogExtension);
    CopyText(config.szLogExtension, text);
    config.bRobust = storage.GetDword("Robust", 0) != 0 ? 1 : 0;
    config.bDebugger = storage.GetDword("Debugger", 0) != 0 ? 1 : 0;
}

} // namespace

// The caller owns the result and must test it for null before use.
std::unique_ptr<Storage::Base> CreateStorage(uint32_t kind)
{
    if (kind == Storage::kKindIniFile) {
        return std::make_unique<Storage::IniFile>();
    }
    // The registry (kinds 0 and 4) has no backend here.
    return nullptr;
}

// Needs config.dwLogOwner set on entry, because the default file name is chosen by it. Returns
// false only when the key's kind has no storage; config is complete with defaults even then.
bool Read(const std::string &loggerName, const Storage::Key &key, DebugConfig &config)
{
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    config.stTime = now;
    bool isService = false;
    // The return value can be ignored: on failure isService stays false, and the process is
    // treated as interactive.
    IsServiceSession(isService, nullptr);
    config.bServiceSession = isService ? 1 : 0;
    CopyText(config.szLoggerName, loggerName);
    // Must come before the storage is opened, since a failed Open goes straight to the handler and
    // leaves these values as the result.
    SetDefaults(config);

    std::unique_ptr<Storage::Base> storage = CreateStorage(key.GetKind());
    if (!storage) {
        return false;
    }
    try {
        storage->Open(key, isService ? kServiceSection : kInteractiveSection);
        ReadKeys(*storage, config);
        // Skipped when Open or a read throws; the storage object is then simply destroyed when
        // Read returns.
        storage->Close(0);
    } catch (Storage::Exception *caught) {
        // Not a failure: what was read so far stands.
        const auto owned = Exception::Adopt(caught);
    }
    return true;
}

// Numbers, flags and the time are carried over unchanged, and the texts are converted. CopyWide
// deduces one N from both arrays, so each wide field must have the same element count as its
// narrow one, or the call does not compile.
DebugConfigW ToWide(const DebugConfig &config)
{
    DebugConfigW wide{};
    wide.bServiceSession = config.bServiceSession;
    wide.bRobust = config.bRobust;
    wide.bDebugger = config.bDebugger;
    wide.bEnable = config.bEnable;
    wide.stTime = config.stTime;
    wide.dwLogProcess = config.dwLogProcess;
    wide.dwLogUnitType = config.dwLogUnitType;
    wide.dwLogOwner = config.dwLogOwner;
    wide.dwLevel = config.dwLevel;
    CopyWide(wide.wszLoggerName, config.szLoggerName);
    CopyWide(wide.wszLogFolder, config.szLogFolder);
    CopyWide(wide.wszLogPrefix, config.szLogPrefix);
    CopyWide(wide.wszLogFile, config.szLogFile);
    CopyWide(wide.wszLogExtension, config.szLogExtension);
    return wide;
}

// An empty result means that there is no path to load from, so callers must check for it.
std::string LibraryPath(const char *folder)
{
    // Without a folder the system would search its library path for the name.
    if (folder == nullptr || *folder == '\0') {
        return std::string();
    }
    return Storage::IniFile::JoinPath(folder, kZyDbgLibraryName);
}

} // namespace ZyCommon::DebugSettings
