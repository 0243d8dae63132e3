// Conversions between the system code page and UTF-16.
#include "ZyPort/Text.h"

#include <windows.h>

#include <climits>

namespace ZyPort {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

std::u16string MultiByteToUtf16(std::string_view text)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
        return std::u16string();
    }
    const int inLength = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return std::u16string();
    }
    std::u16string out(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, reinterpret_cast<wchar_t *>(out.data()),
                        length);
    return out;
}

std::string Utf16ToMultiByte(std::u16string_view text)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
        return std::string();
    }
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int inLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, inLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, inLength, out.data(), length, nullptr, nullptr);
    return out;
}

bool IsPrintableByte(unsigned char byte)
{
    // A character of its own in the system code page (a lead byte of a double-byte
    // character is not) and no control character there.
    if (IsDBCSLeadByte(byte)) {
        return false;
    }
    const char narrow = static_cast<char>(byte);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &narrow, 1, &wide, 1) != 1) {
        return false;
    }
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &wide, 1, &type) && type != 0 && (type & C1_CNTRL) == 0;
}

} // namespace ZyPort
