// Whether a URL can be judged as a whole. A URL that cannot is blocked before
// any list is asked: a part of it must never be judged in its place. Standalone
// (no other engine header), so that the host program can build it as well.
#pragma once

#include <cstddef>
#include <string_view>

// The length of "scheme" in "scheme://...", or 0 when the text does not begin
// so (a letter, then letters, digits, '+', '-' or '.', then "://").
size_t UrlSchemeLength(std::string_view url);

// Whether '\' reads as '/' after the scheme (http, https, ws, wss, ftp; any
// letter case).
bool IsSpecialUrlScheme(std::string_view scheme);

// The value of a hexadecimal digit (either case), or -1.
inline int UrlHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True for the bytes that the plain form drops wherever they stand: ASCII tab,
// CR and LF.
inline bool IsDroppedUrlByte(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// False for an invalid URL:
// - it holds a raw NUL or another raw control byte (below 0x20, or 0x7F) other
//   than tab, CR and LF;
// - its authority holds a raw '\' (after a special scheme, see below);
// - its host and port, percent-decoded, hold a NUL, a control byte, a space,
//   '\', '/', '%' or '@'.
// Tab, CR and LF are left out before the authority is found. The authority
// starts after the first "://" (at the start without one) and ends at the
// first '/', '?' or '#'; host and port are what follows its last '@'. After a
// special scheme a raw '\' reads as '/' and so ends the authority too, unless
// an '@' follows it before the first '/', '?' or '#': then the two readings
// name two hosts ("good.example\@bad.example" is bad.example to Squid), and
// the URL is invalid. Escapes in the path and the query are not looked at.
bool IsValidUrl(std::string_view url);

// Whether a raw '\' ends the authority after a special scheme (a valid URL may
// hold one). Browsers read it as '/', and so does the plain form; Squid reads
// it into the host ("http://ok.example\.other.example/" is fetched from a name
// under other.example) and hands it raw to a rewriter, so such a URL may pass
// only by the whitelist, which matches the URL as given too.
bool HasBackslashAuthority(std::string_view url);
