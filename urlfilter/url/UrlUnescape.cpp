#include "url/UrlUnescape.h"

#include <cstring>

#include "url/UrlValidity.h"

namespace {

// Decodes [src, src + size) into out (which may be src itself); returns the
// number of bytes written. The text between escapes is copied a run at a time:
// most URLs hold no '%' at all.
size_t Unescape(const char *src, size_t size, char *out)
{
    size_t written = 0;
    size_t i = 0;
    while (i < size) {
        const auto *percent = static_cast<const char *>(std::memchr(src + i, '%', size - i));
        const size_t run = (percent != nullptr ? static_cast<size_t>(percent - src) : size) - i;
        std::memmove(out + written, src + i, run);
        written += run;
        i += run;
        if (i == size)
            break;
        const int high = size - i > 2 ? UrlHexDigitValue(src[i + 1]) : -1;
        const int low = size - i > 2 ? UrlHexDigitValue(src[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out[written++] = static_cast<char>((high << 4) | low);
            i += 3;
        } else {
            out[written++] = src[i++];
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
    if (src.empty())
        return;
    if (std::memchr(src.data(), '%', src.size()) == nullptr) {
        out.append(src); // nothing to decode: most URLs
        return;
    }
    const size_t start = out.size();
    out.resize(start + src.size());
    out.resize(start + Unescape(src.data(), src.size(), out.data() + start));
}
