// Texts of the block page service: escaping for HTML, and the fields of a
// query string or form, taken with limits since every byte of them comes from
// the client (the URL of a blocked request is the client's own text).
#pragma once

#include <map>
#include <string>
#include <string_view>

// Every character that HTML gives a meaning ("&<>\"'") as an entity, control
// bytes as blanks and bytes that are no UTF-8 as U+FFFD.
std::string EscapeHtml(std::string_view text);

// Whether every byte belongs to a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

// "%XX" decoded and "+" as a blank; false for a cut or non-hex escape.
bool DecodePercent(std::string_view text, std::string &out);

// Every byte except letters, digits and "-._~" as %XX.
std::string EncodePercent(std::string_view text);

// The limits of a request's fields.
inline constexpr size_t kMaxQuery = 8192;
inline constexpr size_t kMaxField = 2048;
inline constexpr size_t kMaxFields = 32;

// "a=1&b=2" (or "a=1;b=2") into its fields, each name and value decoded. A
// query with no "=" at all is taken as one whole query percent-encoded once
// more, as deny_info's %o carries it (Squid quotes it for HTML, then escapes
// it for a URL: "&amp;" in it is read as "&"). False with a reason for a query over
// kMaxQuery bytes, more than kMaxFields fields, a field over kMaxField bytes,
// a name given twice or a broken escape: such a request is refused whole.
bool ParseQuery(std::string_view query, std::map<std::string, std::string> &fields,
                std::string &error);
