// Escapes arbitrary text for the log: no control byte survives, every other
// byte stays in place, each control byte becomes exactly "\xNN".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZyCommon/LogSafeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string escaped = ZyCommon::EscapeForLog(text);
    static constexpr char kHex[] = "0123456789abcdef";
    size_t at = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            const char expected[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0x0F]};
            if (escaped.compare(at, 4, expected, 4) != 0)
                std::abort();
            at += 4;
        } else {
            if (at >= escaped.size() || escaped[at] != ch)
                std::abort();
            ++at;
        }
    }
    if (at != escaped.size())
        std::abort();
    // The C-string form escapes the text up to its first NUL, in place when clean.
    const ZyCommon::LogSafeText safe(text.c_str());
    if (ZyCommon::EscapeForLog(text.c_str()) != safe.c_str())
        std::abort();
    return 0;
}
