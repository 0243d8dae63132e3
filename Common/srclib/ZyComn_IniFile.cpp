// Settings in one section of an INI file, read and written through the
// system's private-profile functions.
#include "ZyCommon/ZyComn_IniFile.h"

#include <cstring>
#include <new>

#include "ZyCommon/BufferGrowth.h"
#include "ZyCommon/ZyComn_String.h"
#include "ZyPort/Ini.h"
#include "ZyPort/Module.h"

namespace {
constexpr char kSourceName[] = "ZyComn_IniFile";
// The storage code of a failed allocation.
constexpr uint32_t kErrAllocation = 6;

[[noreturn]] void Raise(uint32_t error, uint32_t line)
{
    throw new ZyCommon::Storage::Exception(error, line, kSourceName);
}

bool IsEmpty(const char *text) { return text == nullptr || *text == '\0'; }
} // namespace

namespace ZyCommon::Storage {

std::string IniFile::JoinPath(const char *folder, const char *file)
{
    std::string path;
    if (!IsEmpty(folder)) {
        path = folder;
        if (path.back() != ZyPort::PathSeparator()) {
            path.push_back(ZyPort::PathSeparator());
        }
    }
    if (file != nullptr) {
        path += file;
    }
    return path;
}

bool IniFile::Open(const Key &key, const char *section)
{
    try {
        m_strPath = JoinPath(key.GetFolder(), key.GetFile());
        m_strSection = section != nullptr ? section : "";
    } catch (const std::bad_alloc &) {
        m_strPath.clear();
        m_strSection.clear();
        Raise(kErrAllocation, __LINE__);
    }
    if (m_strPath.empty() || m_strSection.empty()) {
        Raise(ZyPort::kErrBadArguments, __LINE__);
    }
    return true;
}

bool IniFile::Open(const Key &key) { return Open(key, nullptr); }

bool IniFile::Close(uint32_t flush)
{
    struct ClearOnExit {
        IniFile &file;
        ~ClearOnExit()
        {
            file.m_strPath.clear();
            file.m_strSection.clear();
        }
    } clear{*this};
    if (flush == 1) {
        Flush();
    }
    return true;
}

bool IniFile::Flush()
{
    if (m_strPath.empty()) {
        Raise(ZyPort::kErrBadArguments, __LINE__);
    }
    uint32_t error = ZyPort::kErrSuccess;
    if (!ZyPort::IniWriteString(nullptr, nullptr, nullptr, m_strPath.c_str(), &error)) {
        Raise(error, __LINE__);
    }
    return true;
}

void IniFile::RequireNamedKey(const char *name, uint32_t line) const
{
    if (m_strPath.empty() || m_strSection.empty() || IsEmpty(name)) {
        Raise(ZyPort::kErrBadArguments, line);
    }
}

bool IniFile::GetString(std::string &out, const char *name, const char *defaultValue)
{
    const char *fallback = defaultValue != nullptr ? defaultValue : "";
    try {
        out = fallback;
    } catch (const std::bad_alloc &) {
        Raise(kErrAllocation, __LINE__);
    }
    RequireNamedKey(name, __LINE__);
    try {
        // The text may have been cut while it fills the buffer: grow and read again.
        std::string buffer(kTextBufferStart, '\0');
        uint32_t length = 0;
        for (;;) {
            const auto size = static_cast<uint32_t>(buffer.size());
            length = ZyPort::IniGetString(m_strSection.c_str(), name, fallback, buffer.data(), size,
                                          m_strPath.c_str());
            if (length != size - 1) {
                break;
            }
            buffer.resize(buffer.size() + kTextBufferStep);
        }
        buffer.resize(length);
        out.swap(buffer);
    } catch (const std::bad_alloc &) {
        Raise(kErrAllocation, __LINE__);
    }
    return true;
}

uint32_t IniFile::GetDword(const char *name, uint32_t defaultValue)
{
    RequireNamedKey(name, __LINE__);
    return ZyPort::IniGetInt(m_strSection.c_str(), name, static_cast<int32_t>(defaultValue),
                             m_strPath.c_str());
}

bool IniFile::SetString(const char *name, const char *value)
{
    RequireNamedKey(name, __LINE__);
    if (value == nullptr) {
        Raise(ZyPort::kErrBadArguments, __LINE__);
    }
    uint32_t error = ZyPort::kErrSuccess;
    if (!ZyPort::IniWriteString(m_strSection.c_str(), name, value, m_strPath.c_str(), &error)) {
        Raise(error, __LINE__);
    }
    return true;
}

bool IniFile::SetDword(const char *name, uint32_t value)
{
    std::string text;
    try {
        String::Format(text, "%u", value);
    } catch (String::Exception *caught) {
        const auto owned = ZyCommon::Exception::Adopt(caught);
        Raise(kErrAllocation, __LINE__);
    }
    return SetString(name, text.c_str());
}

} // namespace ZyCommon::Storage
