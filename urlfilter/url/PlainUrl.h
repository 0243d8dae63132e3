// The plain form of a URL: the same resource written the one way the list
// entries and the rating expect, so that a disguised spelling cannot slip past
// the lists or the exclusion extensions.
//
// Tab, CR and LF are dropped wherever they stand, as browsers drop them. Then
// only a URL that begins with a scheme (a letter, then letters, digits, '+',
// '-' or '.') and "://" is rewritten; any other text is its own plain form.
// For http, https, ws, wss and ftp (any letter case) every '\' is read as '/'.
// In the authority (up to the first '/', '?', '#', or '\' as just said): the
// user information (up to the last '@') goes; host and port are split as
// CUrlString splits them. A bracketed IPv6 literal, read with its escapes
// decoded ("%5B::1%5D", "[::%31]"), is written in its RFC 5952 form
// ("[2001:db8::1]"), an IPv4-mapped one ("[::ffff:127.0.0.5]") as its IPv4
// address. Any other host has its escapes of unreserved bytes decoded and its
// trailing dots dropped (letter case stays: the lists ignore it); a host written as a
// number of one to four decimal, octal (leading 0) or hexadecimal (0x) parts,
// as the classic address parser reads it, becomes dotted decimal. A default
// port (80 after http and ws, 443 after https and wss, 21 after ftp) goes. A
// host that still holds a ':' (a bare IPv6 literal) keeps its port text as
// written. In the path (up to the first '?' or '#'): the escapes of unreserved
// bytes, '/' and '\' are decoded (RFC 3986 6.2.2.2, as origin servers decode
// them), runs of '/' become one, then "." and ".." segments are removed as
// RFC 3986 (5.2.4) removes them. The query keeps its escapes; the fragment
// (from the first '#') goes. Escapes are decoded once: "%252e" stays.
#pragma once

#include <string>
#include <string_view>

// Writes the plain form of url into plain (its buffer is reused). Out of memory
// throws std::bad_alloc.
void MakePlainUrl(std::string_view url, std::string &plain);

// The bare form, which only the blacklist and the exclusion test judge, since
// it names more than the URL says: the plain form cut at the first '#' or
// "%23" after the scheme (Squid hands a raw '#' to its helpers as "%23" and
// forwards the '#', which the origin reads as the start of a fragment, and a
// client's own "%23" cannot be told from it), without its query, with each
// path segment cut at its first ';' (path parameters, as servlet containers
// drop them: "/public/..;/private" is "/private") before dot segments are
// removed, and with the overlong UTF-8 forms of ASCII bytes ("%C0%AE", raw or
// escaped) read as those bytes. Without a scheme, the text itself.
void MakeBareUrl(std::string_view url, std::string &bare);

// A blacklist entry whose host is a bracketed IPv6 literal (escaped or not):
// its other spellings, so that the entry catches the address however a URL
// writes it. bracketed is the entry with its authority in the plain form
// ("[2001:0db8::1]" as "[2001:db8::1]", user information and a default port
// gone), empty when the entry already writes it so; bare, when no port is
// left, the same without the brackets ("2001:db8::1", which the record writes
// in its fixed form: Squid hands a literal that holds an escape to its helpers
// so), else empty. False, both empty, for any other entry. The entry itself
// keeps its spelling.
bool PlainAddressEntry(std::string_view entry, std::string &bracketed, std::string &bare);

// A cheap look at url that answers true only when its plain form is url itself
// (false may also be said of such a URL): no tab, CR, LF, '#' or '\'; and after
// a scheme an authority without user information, port, escape, IPv6 literal,
// leading digit or trailing dot, and a path up to the query without
// escapes, "//" or a segment that begins with '.'.
bool IsPlainAlready(std::string_view url);

// The extension that the exclusion test of a plain URL looks at: of the file
// name (as CUrlString::GetFileName gives it) cut at its first ';', the bytes
// after the last '.'; empty without one.
std::string_view PlainExtension(std::string_view fileName);
