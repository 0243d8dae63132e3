#include "LogSession.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "LogFilePath.h"
#include "Utf8.h"
#include "ZyPort/Compiler.h"
#include "ZyPort/File.h"
#include "ZyPort/Ini.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZyPort/Text.h"

namespace ZyQelDbg {

namespace {

namespace fs = std::filesystem;

constexpr char kSettingsFile[] = "ZyProxy.ini";
constexpr uint32_t kErrPathNotFound = 3;
constexpr uint32_t kErrWriteFault = 29;

// The text of a fixed UTF-16 array, up to its NUL or its end.
template <size_t N>
std::u16string WideField(const char16_t (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != u'\0') {
        ++length;
    }
    return std::u16string(field, length);
}

template <size_t N>
std::string NarrowField(const char16_t (&field)[N])
{
    return ZyPort::Utf16ToMultiByte(WideField(field));
}

template <size_t N>
void CopyText(char (&field)[N], const std::string &text)
{
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

// Creates the missing folders of the path, each private to its owner.
bool CreateFolders(const std::string &folder, uint32_t &error)
{
    std::error_code ec;
    fs::path partial;
    for (const fs::path &part : fs::path(folder)) {
        partial /= part;
        if (part.empty() || part == partial.root_name() || part == partial.root_directory()) {
            continue;
        }
        if (fs::is_directory(partial, ec)) {
            continue;
        }
        if (!fs::create_directory(partial, ec) && !fs::is_directory(partial, ec)) {
            error = kErrPathNotFound;
            return false;
        }
        fs::permissions(partial, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return true;
}

// Opens the file for appending; a new file is readable and writable by its owner only.
std::FILE *OpenForAppend(const std::string &path, uint32_t &error)
{
    return ZyPort::OpenPrivateAppend(path.c_str(), &error);
}

} // namespace

std::unique_ptr<CLogSession> CLogSession::Open(const DebugConfigW &config, uint32_t &error)
{
    const std::string folder = MapLogFolder(NarrowField(config.wszLogFolder));
    const std::string path =
        LogFilePath(folder, NarrowField(config.wszLogPrefix), NarrowField(config.wszLogFile),
                    NarrowField(config.wszLogExtension));
    if (path.empty()) {
        error = ZyPort::kErrBadArguments;
        return nullptr;
    }
    // The private folder is made or accepted only as the user's own; a
    // folder that someone else prepared there leaves the log off.
    const bool ready = folder == PrivateTemporaryFolder()
                           ? ZyPort::EnsurePrivateFolder(folder.c_str(), &error)
                           : CreateFolders(folder, error);
    if (!ready) {
        return nullptr;
    }
    std::FILE *file = OpenForAppend(path, error);
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<CLogSession>(new CLogSession(config, path, file));
}

namespace {

// The settings as the settings calls hand them out, converted once.
DebugConfig Narrowed(const DebugConfigW &config)
{
    DebugConfig out;
    std::memset(&out, 0, sizeof out);
    out.bServiceSession = config.bServiceSession;
    out.bRobust = config.bRobust;
    out.bDebugger = config.bDebugger;
    out.bEnable = config.bEnable;
    out.stTime = config.stTime;
    out.dwLogProcess = config.dwLogProcess;
    out.dwLogUnitType = config.dwLogUnitType;
    out.dwLogOwner = config.dwLogOwner;
    out.dwLevel = config.dwLevel;
    CopyText(out.szLoggerName, NarrowField(config.wszLoggerName));
    CopyText(out.szLogFolder, NarrowField(config.wszLogFolder));
    CopyText(out.szLogPrefix, NarrowField(config.wszLogPrefix));
    CopyText(out.szLogFile, NarrowField(config.wszLogFile));
    CopyText(out.szLogExtension, NarrowField(config.wszLogExtension));
    return out;
}

uint64_t Switch(uint8_t enable, uint32_t level)
{
    return (static_cast<uint64_t>(enable != 0 ? 1 : 0) << 32) | level;
}

} // namespace

CLogSession::CLogSession(const DebugConfigW &config, std::string filePath, std::FILE *file)
    : m_base(Narrowed(config)), m_qwReadSecond(ZyPort::CoarseSecond()),
      m_strFilePath(std::move(filePath)), m_pFile(file)
{
    uint64_t time[2];
    static_assert(sizeof time == sizeof m_base.stTime);
    std::memcpy(time, &m_base.stTime, sizeof time);
    m_qwSwitch.store(Switch(m_base.bEnable, m_base.dwLevel));
    m_aqwTime[0].store(time[0]);
    m_aqwTime[1].store(time[1]);
    uint32_t error = 0;
    const std::string self = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error);
    const std::string folder = self.empty() ? std::string() : ZyPort::SplitDriveAndFolder(self);
    if (!folder.empty()) {
        m_strIniPath = folder + kSettingsFile;
    }
}

CLogSession::~CLogSession() { Close(); }

void CLogSession::Close()
{
    const ZyPort::ScopedLock guard(m_writeLock);
    m_bClosed.store(true);
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool CLogSession::Write(const char16_t *line, uint32_t &error)
{
    const std::string text = Utf16ToUtf8(line);
    const ZyPort::ScopedLock guard(m_writeLock);
    if (m_pFile == nullptr) {
        error = ZyPort::kErrInvalidHandle;
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_pFile) != text.size() ||
        std::fflush(m_pFile) != 0) {
        error = kErrWriteFault;
        return false;
    }
    return true;
}

void CLogSession::RenewInChild()
{
    if (!m_writeLock.RenewInChild()) {
        // The stream's own lock and buffer are the dead thread's: not closed here.
        m_pFile = nullptr;
    }
    m_refreshLock.RenewInChild();
    // An odd version is a replacement that never ended: readers would wait
    // for it for ever. The switch is one word, whole; the time of reading
    // may be half new until the next reading, due at the next call (the time
    // is not asked here: a handler of the child may run before the system's
    // clock can be read).
    if ((m_qwVersion.load() & 1) != 0) {
        m_qwVersion.fetch_add(1);
        m_qwReadSecond.store(0);
    }
}

void CLogSession::Replace(uint8_t enable, uint32_t level)
{
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    uint64_t time[2];
    std::memcpy(time, &now, sizeof time);
    // Sequentially consistent throughout, so that no store or load of the
    // three words moves across a change of the version.
    const uint64_t version = m_qwVersion.load();
    m_qwVersion.store(version + 1);
    m_qwSwitch.store(Switch(enable, level));
    m_aqwTime[0].store(time[0]);
    m_aqwTime[1].store(time[1]);
    m_qwVersion.store(version + 2);
}

void CLogSession::Reread(uint64_t second)
{
    const ZyPort::ScopedLock reread(m_refreshLock, ZyPort::ScopedLock::Mode::IfFree);
    if (!reread.Held() || m_qwReadSecond.load() == second) {
        return; // another thread rereads (or just did)
    }
    m_qwReadSecond.store(second);
    const uint64_t current = m_qwSwitch.load(); // only writers change it, and this is one
    const char *section = m_base.bServiceSession != 0 ? "ServiceSession" : "InteractiveSession";
    // A missing key keeps the value in force.
    const uint32_t enable = ZyPort::IniGetInt(
        section, "Enable", static_cast<int32_t>(current >> 32), m_strIniPath.c_str());
    const uint32_t level =
        ZyPort::IniGetInt(section, "Level", static_cast<int32_t>(current), m_strIniPath.c_str());
    Replace(enable != 0 ? 1 : 0, level);
}

namespace {

// Marks a place of the known records whose record was forgotten: lookups go
// on past it, a new record may take it.
const DebugConfig g_forgottenRecord{};

} // namespace

bool CLogSession::IsKnownFurther(const DebugConfig *record, size_t start) const
{
    for (size_t n = 1, i = (start + 1) % kKnownRecords; n < kKnownRecords;
         ++n, i = (i + 1) % kKnownRecords) {
        const DebugConfig *const here = m_aKnown[i].load(std::memory_order_relaxed);
        if (here == record) {
            return true;
        }
        if (here == nullptr) {
            return false;
        }
    }
    return false;
}

void CLogSession::Remember(const DebugConfig *record)
{
    if (IsKnown(record)) {
        return;
    }
    const size_t start = KnownStart(record);
    for (size_t n = 0, i = start; n < kKnownRecords; ++n, i = (i + 1) % kKnownRecords) {
        const DebugConfig *here = m_aKnown[i].load(std::memory_order_relaxed);
        if ((here == nullptr || here == &g_forgottenRecord) &&
            m_aKnown[i].compare_exchange_strong(here, record, std::memory_order_relaxed)) {
            return;
        }
    }
    // All places taken: the record at the start is filled whole at its next call.
    m_aKnown[start].store(record, std::memory_order_relaxed);
}

void CLogSession::GetConfigWhole(DebugConfig &out)
{
    std::memcpy(&out, &m_base, sizeof(DebugConfig));
    WriteChanging(out);
    Remember(&out);
}

void CLogSession::Forget(const DebugConfig &record)
{
    for (size_t n = 0, i = KnownStart(&record); n < kKnownRecords;
         ++n, i = (i + 1) % kKnownRecords) {
        const DebugConfig *here = m_aKnown[i].load(std::memory_order_relaxed);
        if (here == nullptr) {
            return;
        }
        if (here == &record) {
            m_aKnown[i].compare_exchange_strong(here, &g_forgottenRecord,
                                                std::memory_order_relaxed);
            return;
        }
    }
}

void CLogSession::SetConfig(const DebugConfig &in)
{
    const ZyPort::ScopedLock guard(m_refreshLock);
    Replace(in.bEnable, in.dwLevel);
}

} // namespace ZyQelDbg
