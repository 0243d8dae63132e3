#include "ZoneNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Names.h"
#include "SmallNumber.h"

namespace Zidarir {

namespace {

bool IsPlainLabel(std::string_view label)
{
    if (label.empty() || label.size() > 63)
        return false;
    for (const char c : label)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string SegmentLabel(std::string_view segment)
{
    if (IsPlainLabel(segment) && segment.substr(0, 3) != "h--")
        return std::string(segment);
    uint64_t hash = 14695981039346656037ull;
    for (const char c : segment) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "h--%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Longest relative name: leaves room for a short origin within 253 characters.
constexpr size_t kMaxRelativeName = 200;

// Two hexadecimal digits at most.
bool HexByte(std::string_view text, uint8_t &out)
{
    const std::optional<unsigned> value =
        text.size() <= 2 ? SmallNumber(text, 16, 0xFF) : std::nullopt;
    if (value)
        out = static_cast<uint8_t>(*value);
    return value.has_value();
}

bool Decimal(std::string_view text, unsigned limit, uint8_t &out)
{
    const std::optional<unsigned> value = SmallNumber(text, 10, limit);
    if (value)
        out = static_cast<uint8_t>(*value);
    return value.has_value();
}

} // namespace

bool KeyToDnsName(std::string_view key, std::string &out)
{
    out.clear();
    const size_t slash = key.find('/');
    const std::string_view host = key.substr(0, slash);
    for (size_t start = 0; start <= host.size();) {
        const size_t dot = host.find('.', start);
        const std::string_view label = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!IsPlainLabel(label))
            return false;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (slash != std::string_view::npos) {
        // Segments, the deepest leftmost, then "_p", then the host.
        std::vector<std::string_view> segments;
        std::string_view path = key.substr(slash + 1);
        while (!path.empty()) {
            const size_t next = path.find('/');
            segments.push_back(path.substr(0, next));
            path = next == std::string_view::npos ? std::string_view() : path.substr(next + 1);
        }
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            if (it->empty())
                return false;
            out += SegmentLabel(*it);
            out += '.';
        }
        out += kPrefixLabel;
        out += '.';
    }
    out += host;
    return out.size() <= kMaxRelativeName;
}

namespace {

// Sets entry index of keys, reusing the text already there (a rater calls this
// for every rating with the same vector).
void PutKey(std::vector<std::string> &keys, size_t index, std::string_view text)
{
    if (index < keys.size())
        keys[index].assign(text.data(), text.size());
    else
        keys.emplace_back(text);
}

} // namespace

bool CandidateKeys(std::string_view host, std::string_view path, RatingKeys &out)
{
    out.prefixStart = 0;
    out.keyHost = 0;
    KeyBuffer name;
    const size_t length = LookupHost(host, name);
    if (length == 0) {
        out.keys.clear();
        return false;
    }
    const std::string_view lookup(name, length);
    size_t count = 0;
    for (size_t start = 0; start < length;) {
        PutKey(out.keys, count++, lookup.substr(start));
        const size_t dot = lookup.find('.', start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    const std::string_view keyHost = UrlKeyHost(lookup);
    out.keyHost = keyHost.size() == lookup.size() ? 0 : 1;
    out.prefixStart = count;
    KeyBuffer prefix;
    size_t prefixLength = keyHost.size();
    std::memcpy(prefix, keyHost.data(), prefixLength);
    AppendPathSegments(path, prefix, prefixLength, [&](size_t end) {
        PutKey(out.keys, count++, std::string_view(prefix, end));
    });
    out.keys.resize(count);
    // The prefixes longest first.
    std::reverse(out.keys.begin() + static_cast<std::ptrdiff_t>(out.prefixStart), out.keys.end());
    return true;
}

std::string FormatAnswer(const ZoneAnswer &answer)
{
    std::string text = "zr1";
    char part[16];
    for (uint8_t i = 0; i < answer.set.count; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i == 0 ? " c=" : ",", answer.set.codes[i]);
        text += part;
    }
    if ((answer.set.flags & kSetHasLevel) != 0)
        text += " l=" + std::to_string(answer.set.level);
    if ((answer.set.flags & kSetHasScore) != 0)
        text += " s=" + std::to_string(answer.set.score);
    if (answer.hasPrefixes)
        text += " p";
    return text;
}

bool ParseAnswer(std::string_view text, ZoneAnswer &out)
{
    out = ZoneAnswer();
    if (text.substr(0, 3) != "zr1" || (text.size() > 3 && text[3] != ' '))
        return false;
    text.remove_prefix(text.size() > 3 ? 4 : 3);
    bool seenCategories = false;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (blank != std::string_view::npos && text.empty())
            return false; // a trailing blank
        if (word == "p") {
            if (out.hasPrefixes)
                return false;
            out.hasPrefixes = true;
        } else if (word.substr(0, 2) == "c=") {
            if (seenCategories)
                return false;
            seenCategories = true;
            std::string_view list = word.substr(2);
            while (true) {
                const size_t comma = list.find(',');
                if (out.set.count == kDbMaxCategories ||
                    !HexByte(list.substr(0, comma), out.set.codes[out.set.count]))
                    return false;
                ++out.set.count;
                if (comma == std::string_view::npos)
                    break;
                list.remove_prefix(comma + 1);
            }
        } else if (word.substr(0, 2) == "l=") {
            if ((out.set.flags & kSetHasLevel) != 0 || !Decimal(word.substr(2), 3, out.set.level))
                return false;
            out.set.flags |= kSetHasLevel;
        } else if (word.substr(0, 2) == "s=") {
            if ((out.set.flags & kSetHasScore) != 0 || !Decimal(word.substr(2), 255, out.set.score))
                return false;
            out.set.flags |= kSetHasScore;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace Zidarir
