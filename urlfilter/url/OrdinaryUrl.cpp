#include "url/OrdinaryUrl.h"

#include <cstdint>

namespace {

// What a byte means to the walk.
enum : uint8_t {
    kSchemeFirst = 1, // a letter: a scheme begins with one
    kSchemeByte = 2,  // a letter, a digit, '+', '-' or '.'
    kHostStop = 4,    // ends the host ('/', '?') or is never in an ordinary one
    kPathStop = 8,    // '/' and '?', and the bytes an ordinary path never holds
    kQueryStop = 16,  // the bytes an ordinary query never holds
    kEscape = 32,     // '%'
    kCapital = 64,    // 'A' to 'Z'
};

struct ByteTable {
    uint8_t of[256];
};

constexpr ByteTable MakeByteTable()
{
    ByteTable table{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter)
            table.of[c] |= kSchemeFirst;
        if (c >= 'A' && c <= 'Z')
            table.of[c] |= kCapital;
        if (letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
            table.of[c] |= kSchemeByte;
        // Control bytes and DEL make a URL invalid, or are dropped from its
        // plain form; '#' starts a fragment, which the plain form drops; '\\'
        // is read as '/' or makes the authority invalid.
        if (c < 0x20 || c == 0x7F || c == '#' || c == '\\')
            table.of[c] |= kHostStop | kPathStop | kQueryStop;
    }
    // User information, a port, an escape, an IPv6 literal, and the bytes that
    // a valid host may not hold.
    for (const char c : {'@', ':', '[', '%', ' ', '/', '?'})
        table.of[static_cast<uint8_t>(c)] |= kHostStop;
    // A space is a byte like any other in the path; a ';' starts path
    // parameters, which the bare form drops.
    for (const char c : {'@', ':', '[', '%', '/', '?', ';'})
        table.of[static_cast<uint8_t>(c)] |= kPathStop;
    // The lead bytes of overlong UTF-8 forms, which the bare form reads as
    // ASCII ("\xC0\xAE" is '.').
    for (const int c : {0xC0, 0xC1, 0xE0, 0xF0})
        table.of[c] |= kPathStop;
    table.of[static_cast<uint8_t>('%')] |= kEscape;
    return table;
}

constexpr ByteTable kBytes = MakeByteTable();

uint8_t KindOf(char c) { return kBytes.of[static_cast<uint8_t>(c)]; }

} // namespace

bool SurveyOrdinaryUrl(std::string_view url, OrdinaryUrl &layout)
{
    const char *const text = url.data();
    const size_t size = url.size();
    // The scheme and "://".
    if (size == 0 || (KindOf(text[0]) & kSchemeFirst) == 0)
        return false;
    // What the bytes of the URL are, all told.
    uint8_t seen = KindOf(text[0]);
    size_t i = 1;
    for (uint8_t kind; i < size && ((kind = KindOf(text[i])) & kSchemeByte) != 0; ++i)
        seen |= kind;
    if (size - i < 3 || text[i] != ':' || text[i + 1] != '/' || text[i + 2] != '/')
        return false;
    i += 3;
    // The host, up to a '/': not empty, not a number (they all begin with a
    // digit), without a trailing dot.
    const size_t hostStart = i;
    for (uint8_t kind; i < size && ((kind = KindOf(text[i])) & kHostStop) == 0; ++i)
        seen |= kind;
    if (i == size || text[i] != '/' || i == hostStart ||
        (text[hostStart] >= '0' && text[hostStart] <= '9') || text[i - 1] == '.')
        return false;
    const size_t siteEnd = i;
    // The path up to the query: no "//", no segment that begins with '.', no
    // ';'.
    size_t lastSlash = i;
    for (; i < size; ++i) {
        const char c = text[i];
        const uint8_t kind = KindOf(c);
        seen |= kind;
        if ((kind & kPathStop) == 0)
            continue;
        if (c == '?')
            break;
        if (c != '/' || (i + 1 < size && (text[i + 1] == '/' || text[i + 1] == '.')))
            return false;
        lastSlash = i;
    }
    const size_t fileEnd = i;
    // The query: an escape is the one thing that it may hold and the path not.
    uint8_t seenInQuery = 0;
    for (; i < size; ++i) {
        const uint8_t kind = KindOf(text[i]);
        if ((kind & kQueryStop) != 0)
            return false;
        seenInQuery |= kind;
    }
    layout.hostStart = hostStart;
    layout.siteEnd = siteEnd;
    layout.fileStart = lastSlash + 1;
    layout.fileEnd = fileEnd;
    layout.escaped = (seenInQuery & kEscape) != 0;
    layout.capitals = ((seen | seenInQuery) & kCapital) != 0;
    return true;
}
