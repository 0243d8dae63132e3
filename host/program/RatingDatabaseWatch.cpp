#include "RatingDatabaseWatch.h"

#include "Crc32.h"
#include "RatingDb.h"
#include "VerdictWords.h"
#include "ZyPort/FileText.h"
#include "ZyPort/Ini.h"

namespace {

bool IsAbsolute(const std::string &path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':');
}

std::string Beside(const std::string &libraries, const std::string &name)
{
    return IsAbsolute(name) ? name : libraries + name;
}

} // namespace

std::string RatingControlOf(const CHostConfiguration &config, const std::string &libraries)
{
    std::string control(RecordField(config.m_main.szZyufeInitArg1));
    return Beside(libraries, control.empty() ? std::string("Zidarir.ini") : control);
}

std::string RatingDatabaseOf(const CHostConfiguration &config, const std::string &libraries)
{
    const std::string control = RatingControlOf(config, libraries);
    if (!ZyPort::PathExists(control))
        return std::string();
    char value[1024] = {};
    ZyPort::IniGetString("Engine", "Database", "", value, sizeof value, control.c_str());
    return value[0] == '\0' ? std::string() : Beside(libraries, value);
}

bool RatingDatabaseWatch::Poll(const std::string &path, uint64_t second)
{
    if (second == m_nLastLook && path == m_strPath)
        return false;
    m_nLastLook = second;
    if (path != m_strPath) {
        m_strPath = path;
        m_nStamp = 0;
    }
    uint64_t stamp = 0;
    if (path.empty() || !ZyPort::FileStamp(path, stamp) || stamp == m_nStamp)
        return false;
    // The file is read, never mapped: the administrator may rewrite it in
    // place. A file that changes while it is read is looked at again later.
    std::string bytes, reason;
    if (!ZyPort::ReadTextFile(path, kMaxBytes, bytes, reason))
        return false;
    m_nStamp = stamp;
    const uint32_t checksum =
        Zidarir::Crc32(0, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    const uint64_t size = bytes.size();
    if (m_nGeneration != 0 && checksum == m_dwChecksum && size == m_nSize)
        return false;
    Zidarir::RatingDbFile verified;
    if (!verified.Adopt(std::move(bytes), nullptr))
        return false; // the library keeps the database before it
    m_dwChecksum = checksum;
    m_nSize = size;
    ++m_nGeneration;
    return true;
}
