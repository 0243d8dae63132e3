#include "ListEntryHost.h"

#include "ZyPort/Idna.h"

namespace {

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Where the host of the entry lies: after "scheme://" (or from the start of an
// entry without one) and any user information, up to the port or the path.
void FindHost(std::string_view entry, size_t &start, size_t &end)
{
    const size_t scheme = entry.find("://");
    const size_t slash = entry.find('/');
    start = scheme != std::string_view::npos && scheme < slash ? scheme + 3 : 0;
    end = entry.find_first_of("/?#", start);
    if (end == std::string_view::npos)
        end = entry.size();
    const size_t at = entry.substr(start, end - start).rfind('@');
    if (at != std::string_view::npos)
        start += at + 1;
    if (start < end && entry[start] == '[')
        return; // an IPv6 literal: ASCII by its grammar
    const size_t colon = entry.substr(start, end - start).rfind(':');
    if (colon != std::string_view::npos)
        end = start + colon;
}

} // namespace

bool AsciiListEntry(std::string_view entry, std::string &out, bool &converted, std::string &error)
{
    converted = false;
    size_t start = 0;
    size_t end = 0;
    FindHost(entry, start, end);
    const std::string_view host = entry.substr(start, end - start);
    if (IsAscii(host)) {
        out.assign(entry);
        return true;
    }
    std::string ascii;
    for (std::string_view rest = host;;) {
        const size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (IsAscii(label)) {
            ascii += label;
        } else if (label.find('*') != std::string_view::npos) {
            error = "the host label '" + std::string(label) +
                    "' holds a '*' beside Unicode letters; it has no ASCII form";
            return false;
        } else {
            std::string part;
            std::string why;
            if (!ZyPort::HostToAscii(label, part, why)) {
                error =
                    "the host label '" + std::string(label) + "' has no ASCII form (IDNA): " + why;
                return false;
            }
            ascii += part;
        }
        if (dot == std::string_view::npos)
            break;
        ascii += '.';
        rest.remove_prefix(dot + 1);
    }
    out.assign(entry.substr(0, start)).append(ascii).append(entry.substr(end));
    converted = true;
    return true;
}
