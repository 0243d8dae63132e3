// Decomposes arbitrary text as a URL and checks what every decomposition holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "url/UrlString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    CUrlString url(text.c_str());
    const std::string_view fileName = url.GetFileName();
    const std::string_view extension = url.GetExtension();

    const std::string &path = url.GetPath();
    if (url.GetPort().empty() || path.empty() || path[0] != '/')
        std::abort();
    if (fileName.find('/') != std::string_view::npos ||
        !std::string_view(path).substr(0, path.find('?')).ends_with(fileName))
        std::abort();
    if (!fileName.ends_with(extension) ||
        (!extension.empty() && !fileName.ends_with("." + std::string(extension))))
        std::abort();
    // Asked again, the cached answers are the same.
    if (url.GetFileName() != fileName || url.GetExtension() != extension)
        std::abort();
    return 0;
}
