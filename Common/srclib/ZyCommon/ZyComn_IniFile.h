// Settings in one section of an INI file.
#pragma once

#include <cstdint>
#include <string>

#include "ZyCommon/ZyComn_Storage.h"

namespace ZyCommon::Storage {

class IniFile : public Base {
public:
    IniFile() = default;
    ~IniFile() override = default;

    // Path = folder + separator (unless the folder ends with one) + file; a null or
    // empty folder gives the file name alone. Nothing on disk is examined. Path and
    // section must be non-empty (error 160).
    bool Open(const Key &key, const char *section) override;
    // Has no section, so it always fails with error 160.
    bool Open(const Key &key) override;
    bool Close(uint32_t flush) override;
    bool Flush() override;
    bool GetString(std::string &out, const char *name, const char *defaultValue) override;
    uint32_t GetDword(const char *name, uint32_t defaultValue) override;
    bool SetString(const char *name, const char *value) override;
    bool SetDword(const char *name, uint32_t value) override;

    const std::string &GetPath() const { return m_strPath; }
    const std::string &GetSection() const { return m_strSection; }

    // The path that Open builds from a folder and a file name.
    static std::string JoinPath(const char *folder, const char *file);

private:
    void RequireNamedKey(const char *name, uint32_t line) const;

    std::string m_strPath;
    std::string m_strSection;
};

} // namespace ZyCommon::Storage
