// The pass order of a policy: the categories of a control file's [Order]
// section, first listed first. A URL that several categories cover is rated
// with the first of them that covers it and with no other, as a pass list of
// squidGuard decides it; a category the order does not list is never given.
//
//   [Order]
//   Categories = 11, 7F, 10, 12   ; hexadecimal codes, first listed first
//   Addresses = 7F                ; the category of a host that is an address
//
// Covering follows squidGuard's rules: a domain covers itself and every name
// under it; a URL entry covers every URL whose text starts with it (host, "/",
// path; any case, empty segments dropped), tried with the host as written and
// with a leading "www", "web" or "ftp" label (digits may follow) dropped; the
// address category covers a host of digits and dots only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RatingDbFormat.h"

namespace Zidarir {

class ExpressionLookup;
class RatingDb;

struct PassOrder {
    std::vector<uint8_t> codes; // first listed first, each once
    uint8_t addressCode = 0;    // 0: no address category
    bool named = false;         // the control file has an [Order] section
    std::string error;          // not empty: the section cannot be read whole
    // No [Order] section: every category of the database rates a URL.
    bool Empty() const { return !named; }
};

// The [Order] section of a control file's text (section and key names in any
// case). A code that is not one or two hexadecimal digits of 01 to 7F, or a
// key other than the two, leaves the order unusable: `error` says why, and
// the library then refuses to start or to rate rather than rate without a
// category the policy may block. A second mention of a code is dropped. A
// section without codes rates every URL with the default rating (an address
// host aside).
PassOrder ParsePassOrder(std::string_view text);

// A host of digits and dots only, as squidGuard's "in-addr" sees it.
bool IsAddressHost(std::string_view host);

// The host without a leading "www", "web" or "ftp" label, digits allowed
// after the three letters ("www2.example.com" is "example.com").
std::string_view StripServiceLabel(std::string_view host);

// The categories of every name that covers a URL, each code with the set of
// the first name that gave it (its credibility values).
class CoverSet {
public:
    void Add(const CategorySet &set);
    bool Has(uint8_t code) const { return code <= 0x7F && m_present[code]; }
    const CategorySet &SetOf(uint8_t code) const { return m_sets[code]; }

private:
    bool m_present[0x80] = {};
    CategorySet m_sets[0x80];
};

// The first category of order that covers, from what covers the URL (address:
// the host is one of digits and dots). False when none covers it. Every
// source of ratings decides with it: the local database and the DNS service.
// Within a category its domain and URL entries come first, then its
// expressions (may be null: a source without them).
bool ChooseInOrder(const PassOrder &order, bool address, const CoverSet &covers, CategorySet &out,
                   ExpressionLookup *expressions = nullptr);

// The first category of order that covers host/path in db (may be null: only
// the address category is known), with its credibility values. False when
// none covers it. Within a category its domain and URL entries come first,
// then its expressions; *failed (may be null) is set when those could not be
// matched to the end, and the rating must not be used.
bool RateInOrder(const RatingDb *db, const PassOrder &order, std::string_view host,
                 std::string_view path, CategorySet &out, bool *failed = nullptr);

} // namespace Zidarir
