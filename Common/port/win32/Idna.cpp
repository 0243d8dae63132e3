#include "ZyPort/Idna.h"

#include <windows.h>

#include <winnls.h>

namespace ZyPort {

namespace {

std::string ErrorText(DWORD code)
{
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length)
                                                         : "system error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

// The four characters that IDNA 2003 (transitional) maps away and IDNA 2008
// (non-transitional) keeps: sharp s, final sigma, the zero-width joiners.
bool HasDeviation(const std::wstring &text)
{
    return text.find_first_of(L"\u00DF\u03C2\u200C\u200D") != std::wstring::npos;
}

} // namespace

bool HostToAscii(std::string_view host, std::string &ascii, std::string &error)
{
    if (host.empty()) {
        error = "the host is empty";
        return false;
    }
    const int inLength = static_cast<int>(host.size());
    const int wide =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), inLength, nullptr, 0);
    if (wide <= 0) {
        error = "the host is not UTF-8";
        return false;
    }
    std::wstring unicode(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), inLength, unicode.data(), wide);
    if (unicode.find(L'\0') != std::wstring::npos) {
        error = "the host holds a NUL";
        return false;
    }
    const int length = IdnToAscii(0, unicode.data(), wide, nullptr, 0);
    if (length <= 0) {
        error = ErrorText(GetLastError());
        return false;
    }
    std::wstring out(static_cast<size_t>(length), L'\0');
    if (IdnToAscii(0, unicode.data(), wide, out.data(), length) <= 0) {
        error = ErrorText(GetLastError());
        return false;
    }
    out.resize(static_cast<size_t>(length));
    while (!out.empty() && out.back() == L'\0')
        out.pop_back();
    // Where the system converts the transitional way (ß to ss, as older
    // systems and Wine do), the result names another host: refused.
    if (HasDeviation(unicode)) {
        const int back = IdnToUnicode(0, out.data(), static_cast<int>(out.size()), nullptr, 0);
        std::wstring decoded(static_cast<size_t>(back > 0 ? back : 0), L'\0');
        if (back <= 0 ||
            IdnToUnicode(0, out.data(), static_cast<int>(out.size()), decoded.data(), back) <= 0 ||
            !HasDeviation(decoded)) {
            error = "the system converts it the transitional way (IDNA 2003: \xC3\x9F becomes "
                    "ss), which names another host; write the host in its ASCII form (xn--...)";
            return false;
        }
    }
    ascii.clear();
    for (const wchar_t c : out) {
        if (c == L'\0' || c > 0x7F) {
            error = "the system's conversion left a byte that is not ASCII";
            return false;
        }
        ascii += static_cast<char>(c);
    }
    return true;
}

} // namespace ZyPort
