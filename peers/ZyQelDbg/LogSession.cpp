#include "LogSession.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "LogFilePath.h"
#include "Utf8.h"
#include "ZyPort/File.h"
#include "ZyPort/Ini.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZyPort/Text.h"

namespace ZyQelDbg {

namespace {

namespace fs = std::filesystem;

constexpr char kSettingsFile[] = "ZyProxy.ini";
constexpr uint32_t kRefreshIntervalMs = 1000;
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
    if (!CreateFolders(folder, error)) {
        return nullptr;
    }
    std::FILE *file = OpenForAppend(path, error);
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<CLogSession>(new CLogSession(config, path, file));
}

CLogSession::CLogSession(const DebugConfigW &config, std::string filePath, std::FILE *file)
    : m_config(config), m_strFilePath(std::move(filePath)), m_pFile(file),
      m_dwLastReadMs(ZyPort::TickCountMs())
{
    uint32_t error = 0;
    const std::string self = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error);
    const std::string folder = self.empty() ? std::string() : ZyPort::SplitDriveAndFolder(self);
    if (!folder.empty()) {
        m_strIniPath = folder + kSettingsFile;
    }
}

CLogSession::~CLogSession() { std::fclose(m_pFile); }

bool CLogSession::Write(const char16_t *line, uint32_t &error)
{
    const std::string text = Utf16ToUtf8(line);
    if (std::fwrite(text.data(), 1, text.size(), m_pFile) != text.size() ||
        std::fflush(m_pFile) != 0) {
        error = kErrWriteFault;
        return false;
    }
    return true;
}

void CLogSession::Refresh()
{
    const uint32_t now = ZyPort::TickCountMs();
    if (m_strIniPath.empty() || now - m_dwLastReadMs < kRefreshIntervalMs) {
        return;
    }
    m_dwLastReadMs = now;
    const char *section = m_config.bServiceSession != 0 ? "ServiceSession" : "InteractiveSession";
    // A missing key keeps the value in force.
    const uint32_t enable =
        ZyPort::IniGetInt(section, "Enable", m_config.bEnable, m_strIniPath.c_str());
    const uint32_t level = ZyPort::IniGetInt(
        section, "Level", static_cast<int32_t>(m_config.dwLevel), m_strIniPath.c_str());
    m_config.bEnable = enable != 0 ? 1 : 0;
    m_config.dwLevel = level;
    ZyPort::SystemTime time{};
    ZyPort::GetLocalTimeNow(time);
    m_config.stTime = time;
}

void CLogSession::GetConfig(DebugConfig &out)
{
    Refresh();
    out.bServiceSession = m_config.bServiceSession;
    out.bRobust = m_config.bRobust;
    out.bDebugger = m_config.bDebugger;
    out.bEnable = m_config.bEnable;
    out.stTime = m_config.stTime;
    out.dwLogProcess = m_config.dwLogProcess;
    out.dwLogUnitType = m_config.dwLogUnitType;
    out.dwLogOwner = m_config.dwLogOwner;
    out.dwLevel = m_config.dwLevel;
    CopyText(out.szLoggerName, NarrowField(m_config.wszLoggerName));
    CopyText(out.szLogFolder, NarrowField(m_config.wszLogFolder));
    CopyText(out.szLogPrefix, NarrowField(m_config.wszLogPrefix));
    CopyText(out.szLogFile, NarrowField(m_config.wszLogFile));
    CopyText(out.szLogExtension, NarrowField(m_config.wszLogExtension));
}

void CLogSession::SetConfig(const DebugConfig &in)
{
    m_config.bEnable = in.bEnable != 0 ? 1 : 0;
    m_config.dwLevel = in.dwLevel;
}

} // namespace ZyQelDbg
