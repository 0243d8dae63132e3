// What a request line of Squid's helper protocols holds, and the URL that is
// judged for it.
#pragma once

#include <string>
#include <string_view>

struct SquidRequest {
    std::string channel; // "" or the channel ID followed by one blank
    std::string url;     // the first word after the channel ID
};

// "[channel-ID ]URL [extras...]". With `unescape`, %XX sequences of the URL are
// decoded once, as the engine decodes URL text (an external ACL receives its
// values URL-escaped).
SquidRequest SplitSquidLine(std::string_view line, bool unescape);

// A CONNECT request names its target in authority form ("host:port", no scheme
// and no path); it is judged as "https://host/" (port 443) or
// "https://host:port/", so https:// and *:// entries and the rating apply. Any
// other text is returned unchanged.
std::string JudgedUrl(std::string_view url);
