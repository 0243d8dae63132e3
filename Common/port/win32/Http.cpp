// HTTPS POST of the Windows backend: WinHTTP.
#include "ZyPort/Http.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <vector>

#include "ZyPort/FileText.h"

namespace ZyPort {

namespace {

std::wstring Wide(const std::string &text)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::wstring();
    // The first call only measures, the second converts. The explicit length means no terminator
    // is counted, and a failed measurement ends in an empty string.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                            length);
    return out;
}

// WinHTTP handles signal failure with null and need their own close call, unlike the file handles
// of Win32::Handle. HttpPost declares session, connection and request in that order, so they are
// closed in reverse, the request first.
struct Handle {
    HINTERNET value = nullptr;
    ~Handle()
    {
        if (value != nullptr)
            WinHttpCloseHandle(value);
    }
};

// Reads the thread's last error, so call it straight after the failing function, before another
// system call can change the number.
std::string Failure(const char *what)
{
    return std::string(what) + " failed (" + std::to_string(GetLastError()) + ")";
}

// The DER bytes of the first certificate of a PEM file; empty when none.
std::vector<BYTE> PinnedCertificate(const std::string &path)
{
    constexpr size_t kMaxPemBytes = 1u << 20;
    std::string pem;
    std::string reason;
    DWORD size = 0;
    // With no output buffer this call only reports the decoded size. CRYPT_STRING_BASE64HEADER
    // insists on the BEGIN and END lines, so bare base64 counts as no certificate.
    if (!ReadTextFile(path, kMaxPemBytes, pem, reason) || pem.empty() ||
        !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return {};
    // The second call sets size to the bytes really written, and the vector must match it exactly
    // because ServerIsPinned compares lengths.
    der.resize(size);
    return der;
}

bool ServerIsPinned(HINTERNET request, const std::vector<BYTE> &pinned)
{
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    // WinHTTP hands over a certificate context that the caller must free, which is why the result
    // is stored before the release below. Failure to get one counts as no match.
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
        certificate == nullptr)
        return false;
    const bool same = certificate->cbCertEncoded == pinned.size() &&
                      std::equal(pinned.begin(), pinned.end(), certificate->pbCertEncoded);
    CertFreeCertificateContext(certificate);
    return same;
}

} // namespace

// True means that an answer was read, whatever its status: a 404 or 500 also returns true, with
// the code in result.status. On false, result.error says which step failed.
bool HttpPost(const HttpPostRequest &request, HttpPostResult &result)
{
    result = HttpPostResult();
    const std::wstring url = Wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) {
        result.error = "not an https URL";
        return false;
    }
    // The pointers lead into the middle of the URL and have no terminator of their own, so the
    // lengths are needed.
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr)
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // An empty proxy host means a direct connection; the name built below is then just not used.
    const bool viaProxy = !request.proxy.host.empty();
    const std::wstring proxyName =
        Wide(request.proxy.host + ":" + std::to_string(request.proxy.port));
    Handle session{WinHttpOpen(
        L"Zidarir", viaProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
        viaProxy ? proxyName.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    if (session.value == nullptr) {
        result.error = Failure("WinHttpOpen");
        return false;
    }
    const int timeout = static_cast<int>(request.timeoutMs);
    // The same limit applies separately to resolving, connecting, sending and receiving, so a
    // whole request may take longer than timeoutMs.
    WinHttpSetTimeouts(session.value, timeout, timeout, timeout, timeout);
    Handle connection{WinHttpConnect(session.value, host.c_str(), parts.nPort, 0)};
    // A failed connect yields a null request too, so one check below covers both steps.
    Handle call{connection.value == nullptr
                    ? nullptr
                    : WinHttpOpenRequest(connection.value, L"POST", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_SECURE)};
    if (call.value == nullptr) {
        result.error = Failure("WinHttpOpenRequest");
        return false;
    }
    std::vector<BYTE> pinned;
    if (!request.caFile.empty()) {
        pinned = PinnedCertificate(request.caFile);
        // This has to stop the call: an empty list would skip the comparison further down, while
        // the flags set next switch off the system's own issuer and name checks. Without a caFile
        // those checks stay in force.
        if (pinned.empty()) {
            result.error = "no certificate in " + request.caFile;
            return false;
        }
        // The system does not know the private issuer: the server's
        // certificate is compared with the pinned one before any answer is
        // read. That exact match names the server, so the system's name check
        // (which Wine does not pass for an address) is left out as well.
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        WinHttpSetOption(call.value, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    const bool proxyAuth = viaProxy && !request.proxy.user.empty();
    const std::wstring user = Wide(request.proxy.user);
    const std::wstring password = Wide(request.proxy.password);
    const auto setProxyCredentials = [&] {
        WinHttpSetCredentials(call.value, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                              user.c_str(), password.c_str(), nullptr);
    };
    // Basic credentials are offered with the first request; a proxy that asks
    // (407) gets them once more.
    if (proxyAuth)
        setProxyCredentials();
    const std::wstring headers = Wide("Content-Type: " + request.contentType +
                                      "\r\nAccept: " + request.contentType + "\r\n");
    DWORD status = 0;
    // At most two sends. After a 407 with proxy credentials at hand they are set again and the
    // request is repeated; any other status ends the loop at once. A second 407 simply becomes the
    // final status.
    for (int round = 0; round < 2; ++round) {
        // The header length of -1 lets WinHTTP measure the terminated string. The body is passed
        // whole, so its size is given both as the optional data and as the total.
        if (!WinHttpSendRequest(call.value, headers.c_str(), static_cast<DWORD>(-1),
                                const_cast<char *>(request.body.data()),
                                static_cast<DWORD>(request.body.size()),
                                static_cast<DWORD>(request.body.size()), 0) ||
            !WinHttpReceiveResponse(call.value, nullptr)) {
            result.error = Failure("HTTPS request");
            return false;
        }
        DWORD size = sizeof status;
        WinHttpQueryHeaders(call.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        if (status != HTTP_STATUS_PROXY_AUTH_REQ || !proxyAuth)
            break;
        setProxyCredentials();
    }
    // Placed after the loop because the certificate belongs to a completed exchange; a mismatch
    // returns before status, type or body reach the result.
    if (!pinned.empty() && !ServerIsPinned(call.value, pinned)) {
        result.error = "the server's certificate is not the pinned one";
        return false;
    }
    result.status = static_cast<long>(status);
    wchar_t type[128] = {};
    // The size is in bytes, not characters. A type that does not fit leaves contentType empty
    // without failing the call, and characters outside ASCII become '?'.
    DWORD size = sizeof type;
    if (WinHttpQueryHeaders(call.value, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                            type, &size, WINHTTP_NO_HEADER_INDEX))
        for (const wchar_t *c = type; *c != L'\0'; ++c)
            result.contentType.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(call.value, &available)) {
            result.error = Failure("reading the answer");
            return false;
        }
        if (available == 0)
            break;
        // The cap covers the whole body and is checked before it grows: 60000 bytes held and 8000
        // available make 68000, which is refused.
        if (result.body.size() + available > 65535) {
            result.error = "answer too long";
            return false;
        }
        const size_t at = result.body.size();
        result.body.resize(at + available);
        DWORD got = 0;
        if (!WinHttpReadData(call.value, &result.body[at], available, &got)) {
            result.error = Failure("reading the answer");
            return false;
        }
        // A read may deliver less than was announced, so the unused tail is cut off; otherwise
        // zero bytes would stay inside the body.
        result.body.resize(at + got);
    }
    return true;
}

} // namespace ZyPort
