#include "url/UrlUnescape.h"

#include <cstring>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes [src, src + size) into out; returns the number of bytes written.
size_t Unescape(const char *src, size_t size, char *out)
{
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
        int high = -1;
        int low = -1;
        if (src[i] == '%' && size - i > 2) {
            high = HexValue(src[i + 1]);
            low = HexValue(src[i + 2]);
        }
        if (high >= 0 && low >= 0) {
            out[written++] = static_cast<char>((high << 4) | low);
            i += 2;
        } else {
            out[written++] = src[i];
        }
    }
    return written;
}

} // namespace

int UrlUnescape(const char *src, char *dst)
{
    if (src == nullptr || dst == nullptr)
        return -1;
    const size_t written = Unescape(src, std::strlen(src), dst);
    dst[written] = '\0';
    return static_cast<int>(written);
}

void AppendUrlUnescaped(std::string &out, std::string_view src)
{
    const size_t start = out.size();
    out.resize(start + src.size());
    out.resize(start + Unescape(src.data(), src.size(), out.data() + start));
}
