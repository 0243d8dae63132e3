// The plain form of a URL: the same resource written the one way the list
// entries and the rating expect, so that a disguised spelling cannot slip past
// the lists or the exclusion extensions.
//
// Only a URL that begins with a scheme (a letter, then letters, digits, '+',
// '-' or '.') and "://" is rewritten; any other text is its own plain form.
// In the authority (up to the first '/', '?' or '#'): the user information (up
// to the last '@') goes; host and port are split as CUrlString splits them; one
// trailing dot of the host goes; a default port (80 after http, 443 after
// https, the scheme in any letter case) goes; a host written as a number of one
// to four decimal, octal (leading 0) or hexadecimal (0x) parts, as the classic
// address parser reads it, becomes dotted decimal. A host that still holds a
// ':' (a bare IPv6 literal) keeps its port text as written. In the path (up to
// the first '?' or '#'): runs of '/' become one, then "." and ".." segments are
// removed as RFC 3986 (5.2.4) removes them. The fragment (from the first '#')
// goes. Escapes are not decoded and letter case is kept.
#pragma once

#include <string>
#include <string_view>

// Writes the plain form of url into plain (its buffer is reused). Out of memory
// throws std::bad_alloc.
void MakePlainUrl(std::string_view url, std::string &plain);

// The extension that the exclusion test of a plain URL looks at: of the file
// name (as CUrlString::GetFileName gives it) cut at its first ';', the bytes
// after the last '.'; empty without one.
std::string_view PlainExtension(std::string_view fileName);
