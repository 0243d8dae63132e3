// The input is a list entry, a newline and a URL: the entry (with the other
// spellings of an IPv6 entry) is added to a list and the URL asked against it
// (and the index checked against the walk).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"
#include "url/PlainUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t newline = input.find('\n');
    const std::string entry(input.substr(0, newline));
    const std::string text(
        newline == std::string_view::npos ? entry : std::string(input.substr(newline + 1)));

    CMatchingUrlList list;
    const bool added = list.AddUrl(entry.c_str());
    if (added != (entry.c_str()[0] != '\0'))
        std::abort();
    // The other spellings of an IPv6 entry are entries too.
    std::string bracketed, bare;
    if (PlainAddressEntry(entry, bracketed, bare) &&
        ((!bracketed.empty() && !list.AddUrl(bracketed)) || (!bare.empty() && !list.AddUrl(bare))))
        std::abort();

    CMatchingUrl url;
    if (!url.Parse(text.c_str()))
        std::abort();
    const bool match = list.IsMatch(url);
    // The compiled index answers what a walk over every record answers.
    bool walked = false;
    for (const CMatchingUrlRecord &record : list.GetRecords())
        walked = walked || record.IsMatch(url);
    if (match != walked)
        std::abort();

    // An entry without '*' or escapes matches its own text.
    const std::string_view plainEntry(entry.c_str());
    if (added && plainEntry == std::string_view(text.c_str()) &&
        plainEntry.find_first_of("*%") == std::string_view::npos && !match)
        std::abort();
    // So does "*", whatever the URL.
    CMatchingUrlList any;
    if (!any.AddUrl("*") || !any.IsMatch(url))
        std::abort();
    return 0;
}
