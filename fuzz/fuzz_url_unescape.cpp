// Percent-decodes arbitrary text; the output must fit the source's buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "url/UrlUnescape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t sourceLength = std::strlen(text.c_str());
    // Exactly the documented size, so a write past it is caught.
    const std::unique_ptr<char[]> out(new char[sourceLength + 1]);
    const int length = UrlUnescape(text.c_str(), out.get());
    if (length < 0 || static_cast<size_t>(length) > sourceLength || out[length] != '\0')
        std::abort();

    std::string appended;
    AppendUrlUnescaped(appended, std::string_view(text.c_str(), sourceLength));
    if (appended != std::string_view(out.get(), static_cast<size_t>(length)))
        std::abort();
    return 0;
}
