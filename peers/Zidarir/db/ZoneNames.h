// How the rating database is published in DNS: the owner names of its keys
// under a zone and the text of each answer. The zone writer (zype-ratings
// zone) and the DNS rating client share these rules.
//
// Names (relative to the zone's origin):
//   casino.example                 a domain key: the domain and every name under it
//   betting.sport._p.news.example  the URL prefix "news.example/sport/betting":
//                                  path segments nearest the host rightmost
//   _p.news.example                the URL key "news.example/" (all paths of the host)
// A path segment that is not 1..63 of [a-z0-9_-] becomes "h--" and the 16 hex
// digits of its 64-bit FNV-1a hash, so every label is a plain host-name label.
// A domain label must be 1..63 of [a-z0-9_-]; a key with any other label, or
// whose name under the origin would pass 253 characters, is not published.
//
// Answer: one TXT record of one character string
//   "zr1 c=4a,27 l=1 s=10 p"
// "zr1" first; c= the categories in order (1..4 hexadecimal bytes, absent when
// none); l= the credibility level and s= the score, each only when the
// categories state it; "p" when the name is a host with URL prefixes below
// "_p" (then the client asks for them). Any other word, a repeated word or a
// value out of range makes the answer malformed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "RatingDbFormat.h"

namespace Zidarir {

inline constexpr char kPrefixLabel[] = "_p";

// The owner name of a stored key, relative to the origin; false when the key
// is not published.
bool KeyToDnsName(std::string_view key, std::string &out);

// The names a URL is rated from, in rating order: the host and its parent
// domains (nearest first), then the host's URL prefixes (longest first), as
// the database rates it. prefixStart is the index of the first URL prefix;
// keyHost the index of the host name that carries the "p" flag.
struct RatingKeys {
    std::vector<std::string> keys;
    size_t prefixStart = 0;
    size_t keyHost = 0;
};
bool CandidateKeys(std::string_view host, std::string_view path, RatingKeys &out);

struct ZoneAnswer {
    CategorySet set;
    bool hasPrefixes = false;
};
std::string FormatAnswer(const ZoneAnswer &answer);
// False when the text is not an answer of this form.
bool ParseAnswer(std::string_view text, ZoneAnswer &out);

} // namespace Zidarir
