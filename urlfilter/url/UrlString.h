// One URL split into scheme, host, port and path, with the file name and the
// extension derived on demand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum : uint32_t {
    URL_SCHEME_HTTP = 1,
    URL_SCHEME_HTTPS = 2,
};

// Only the "http://" and "https://" prefixes are recognised (in any letter
// case); any other scheme stays part of the host text. Nothing else is
// interpreted: no user information, no case folding, no percent decoding, and
// the query stays in the path. Out of memory throws std::bad_alloc.
class CUrlString {
public:
    explicit CUrlString(const char *url = nullptr);
    CUrlString(const CUrlString &) = default;
    CUrlString(CUrlString &&) = default;
    CUrlString &operator=(const CUrlString &) = default;
    CUrlString &operator=(CUrlString &&) = default;
    virtual ~CUrlString();

    // Decomposes the URL; a null URL changes nothing.
    void SetUrl(const char *url);
    void SetUrl(std::string_view url);

    const std::string &GetHost() const { return m_strHost; }
    // Decimal text; "80" or "443" when the URL names no port.
    const std::string &GetPort() const { return m_strPort; }
    // From the first '/' after the scheme prefix on, query included; "/" when none.
    const std::string &GetPath() const { return m_strPath; }
    uint32_t GetScheme() const { return m_dwScheme; }

    // The last segment of the path before any '?'; possibly empty. Computed on
    // first request; valid until the next SetUrl.
    const char *GetFileName() const;
    // The bytes after the last '.' of the file name, case kept; possibly empty.
    // Computed on first request; valid until the next SetUrl.
    const char *GetExtension() const;

    // The same path, file name and extension of a URL without decomposing
    // it: views into the text given.
    static std::string_view PathOf(std::string_view url);
    static std::string_view FileNameOf(std::string_view path);
    static std::string_view ExtensionOf(std::string_view fileName);

private:
    std::string m_strHost;
    std::string m_strPort;
    std::string m_strPath;
    uint32_t m_dwScheme = URL_SCHEME_HTTP;
    // Computed on first request; an empty result counts as computed.
    mutable std::string m_strFileName;
    mutable std::string m_strExtension;
    mutable bool m_bFileNameDone = false;
    mutable bool m_bExtensionDone = false;
};
