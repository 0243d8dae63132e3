#include "PassOrder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Blanks.h"
#include "ExpressionLookup.h"
#include "Names.h"
#include "RatingDb.h"

namespace Zidarir {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// One or two hexadecimal digits of 01 to 7F, else 0.
uint8_t ParseCode(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.empty() || text.size() > 2)
        return 0;
    unsigned value = 0;
    for (const char c : text) {
        const char lower = LowerAscii(c);
        if (lower >= '0' && lower <= '9')
            value = value * 16 + static_cast<unsigned>(lower - '0');
        else if (lower >= 'a' && lower <= 'f')
            value = value * 16 + static_cast<unsigned>(lower - 'a' + 10);
        else
            return 0;
    }
    return value <= 0x7F ? static_cast<uint8_t>(value) : 0;
}

// The URL entries that cover hostKey + path: every prefix of the key from the
// host's "/" on.
void AddUrlCovers(const RatingDb &db, std::string_view hostKey, std::string_view path,
                  CoverSet &covers)
{
    KeyBuffer key;
    size_t length = hostKey.size();
    if (length == 0 || length >= kDbMaxKey)
        return;
    std::memcpy(key, hostKey.data(), length);
    // A key longer than a key may be is looked at as far as it goes.
    AppendPathSegments(path, key, length, [](size_t) {});
    CategorySet set;
    for (size_t end = hostKey.size() + 1; end <= length; ++end)
        if (db.Find(std::string_view(key, end), set))
            covers.Add(set);
}

} // namespace

PassOrder ParsePassOrder(std::string_view text)
{
    PassOrder order;
    bool inSection = false;
    std::vector<std::string_view> listed;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            inSection = EqualNoCase(TrimBlanks(line.substr(1, line.size() - 2)), "order");
            order.named = order.named || inSection;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        // A comment may follow the value.
        value = value.substr(0, value.find(';'));
        const auto bad = [&order](std::string_view what) {
            if (order.error.empty())
                order.error = "[Order]: " + std::string(what);
        };
        if (EqualNoCase(key, "addresses")) {
            order.addressCode = ParseCode(value);
            if (order.addressCode == 0 && !TrimBlanks(value).empty())
                bad("Addresses is not a code of 01 to 7F");
        } else if (EqualNoCase(key, "categories")) {
            order.codes.clear();
            while (!TrimBlanks(value).empty()) {
                const size_t comma = value.find(',');
                const uint8_t code = ParseCode(value.substr(0, comma));
                if (code == 0)
                    bad("\"" + std::string(TrimBlanks(value.substr(0, comma))) +
                        "\" in Categories is not a code of 01 to 7F");
                else if (std::find(order.codes.begin(), order.codes.end(), code) ==
                         order.codes.end())
                    order.codes.push_back(code);
                value =
                    comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            }
        } else {
            bad("unknown key \"" + std::string(key) + "\"");
        }
    }
    return order;
}

void CoverSet::Add(const CategorySet &set)
{
    for (uint8_t i = 0; i < set.count; ++i) {
        const uint8_t code = set.codes[i];
        if (code <= 0x7F && !m_present[code]) {
            m_present[code] = true;
            m_sets[code] = set;
        }
    }
}

std::string_view StripServiceLabel(std::string_view host)
{
    if (host.size() < 5)
        return host;
    const std::string_view head = host.substr(0, 3);
    if (head != "www" && head != "web" && head != "ftp")
        return host;
    size_t i = 3;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9')
        ++i;
    if (i < host.size() - 1 && host[i] == '.')
        return host.substr(i + 1);
    return host;
}

bool ChooseInOrder(const PassOrder &order, bool address, const CoverSet &covers, CategorySet &out,
                   ExpressionLookup *expressions)
{
    for (const uint8_t code : order.codes) {
        if (address && code == order.addressCode) {
            out = CategorySet();
            out.count = 1;
            out.codes[0] = code;
            return true;
        }
        if (covers.Has(code)) {
            out = covers.SetOf(code);
            out.count = 1;
            out.codes[0] = code;
            return true;
        }
        if (expressions != nullptr && expressions->Matches(code)) {
            out = CategorySet();
            out.count = 1;
            out.codes[0] = code;
            return true;
        }
    }
    return false;
}

bool IsAddressHost(std::string_view host)
{
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool RateInOrder(const RatingDb *db, const PassOrder &order, std::string_view host,
                 std::string_view path, CategorySet &out, bool *failed)
{
    KeyBuffer name;
    const size_t length = LookupHost(host, name);
    if (length == 0)
        return false;
    const std::string_view lowered(name, length);
    CoverSet covers;
    if (db != nullptr && db->RecordCount() > 0) {
        CategorySet set;
        for (size_t start = 0; start < length;) {
            if (db->Find(lowered.substr(start), set))
                covers.Add(set);
            const size_t dot = lowered.find('.', start);
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
        if (db->UrlCount() > 0) {
            const std::string_view stripped = StripServiceLabel(lowered);
            AddUrlCovers(*db, stripped, path, covers);
            if (stripped.size() != lowered.size())
                AddUrlCovers(*db, lowered, path, covers);
        }
    }
    ExpressionLookup expressions(db != nullptr ? db->Expressions() : nullptr, host, path);
    const bool chosen = ChooseInOrder(order, order.addressCode != 0 && IsAddressHost(lowered),
                                      covers, out, &expressions);
    if (failed != nullptr && expressions.Failed())
        *failed = true;
    return chosen;
}

} // namespace Zidarir
