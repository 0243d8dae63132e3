// Named settings storage: the location key and the abstract storage interface.
// Failures of the operations are raised as `Storage::Exception *` (see Exception.h);
// an operation that an implementation does not support returns false (or the
// given default) and touches nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZyCommon/Exception.h"

namespace ZyCommon::Storage {

enum : uint32_t {
    kKindRegistry = 0,
    kKindIniFile = 1,
    kKindRegistryAlternate = 4,
};

// Where settings live. The texts are not copied: they must outlive the key.
class Key {
public:
    Key(uint32_t kind, const char *folder, const char *file)
        : m_dwKind(kind), m_pcszFolder(folder), m_pcszFile(file)
    {}
    virtual ~Key() = default;

    uint32_t GetKind() const { return m_dwKind; }
    // INI: the folder of the file (may be null).
    const char *GetFolder() const { return m_pcszFolder; }
    // INI: the file name (may be null).
    const char *GetFile() const { return m_pcszFile; }

private:
    uint32_t m_dwKind;
    const char *m_pcszFolder;
    const char *m_pcszFile;
};

class Base {
public:
    Base() = default;
    virtual ~Base() = default;
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    virtual bool Open(const Key &key, const char *section) = 0;
    virtual bool Open(const Key &key) = 0;
    virtual bool OpenEx(const Key &key, const char *section);
    virtual bool OpenEx(const Key &key);
    // flush == 1: write cached data first.
    virtual bool Close(uint32_t flush) = 0;
    virtual bool Flush() = 0;
    virtual bool TryGetBinary(const char *name, std::vector<uint8_t> &buffer, uint32_t *error);
    virtual bool GetBinary(const char *name, std::vector<uint8_t> &buffer);
    // Sets out to the default; the implementations that support it read the value.
    virtual bool TryGetString(std::string &out, const char *name, const char *defaultValue,
                              uint32_t *error);
    virtual bool GetString(std::string &out, const char *name, const char *defaultValue) = 0;
    virtual uint32_t TryGetDword(const char *name, uint32_t defaultValue, uint32_t *error);
    virtual uint32_t GetDword(const char *name, uint32_t defaultValue) = 0;
    virtual bool SetBinary(const char *name, const std::vector<uint8_t> &buffer);
    virtual bool SetString(const char *name, const char *value) = 0;
    virtual bool SetDword(const char *name, uint32_t value) = 0;
    virtual bool EnumKeys(std::vector<std::string> &out);
    virtual bool EnumValues(std::vector<std::string> &out);
};

} // namespace ZyCommon::Storage
