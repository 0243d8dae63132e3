// Squid request lines of any bytes, read by the default formats of both
// protocols and by a format taken from the input itself: a line that fits
// holds a URL or CONNECT target and one value per code; one that does not
// fit keeps nothing but its channel ID and the reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "RequestLine.h"

namespace {

void Read(std::string_view line, const RequestFormat &format)
{
    const RequestLine request = ParseRequestLine(line, format);
    if (request.error.empty()) {
        size_t codes = format.protocol() == RequestFormat::Protocol::Rewrite ? 1 : 0;
        for (const auto &word : format.words()) {
            for (const auto &piece : word)
                codes += piece.code ? 1 : 0;
        }
        if (!IsRequestUrl(request.url) || request.values.size() != codes ||
            line.find(request.url) == std::string_view::npos)
            std::abort();
    } else if (!request.url.empty() || !request.values.empty() || !request.user.empty() ||
               !request.client.empty()) {
        std::abort();
    }
    if (!request.channel.empty() && request.channel.back() != ' ')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Read(text, RequestFormat::AclDefault());
    Read(text, RequestFormat::RewriteDefault());
    // "FORMAT\nLINE": the format is parsed first; one that parses reads the line.
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    for (const auto protocol :
         {RequestFormat::Protocol::ExternalAcl, RequestFormat::Protocol::Rewrite}) {
        RequestFormat format;
        std::string error;
        if (format.Parse(protocol, text.substr(0, newline), error)) {
            if (!error.empty())
                std::abort();
            Read(text.substr(newline + 1), format);
        } else if (error.empty()) {
            std::abort();
        }
    }
    return 0;
}
