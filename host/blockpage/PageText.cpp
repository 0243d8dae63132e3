#include "PageText.h"

#include "ZyPort/HexDigit.h"

namespace {

// The length of the UTF-8 sequence at `i`, 0 when it is none (overlong forms,
// surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned long code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

} // namespace

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = Utf8Length(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += (b < 0x20 || b == 0x7F) ? ' ' : c;
        }
    }
    return out;
}

bool DecodePercent(std::string_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            if (i + 2 >= text.size())
                return false;
            const int high = ZyPort::HexDigitValue(text[i + 1]);
            const int low = ZyPort::HexDigitValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

std::string EncodePercent(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

bool ParseQuery(std::string_view query, std::map<std::string, std::string> &fields,
                std::string &error)
{
    fields.clear();
    if (query.size() > kMaxQuery) {
        error = "query over " + std::to_string(kMaxQuery) + " bytes";
        return false;
    }
    std::string unwrapped;
    if (!query.empty() && query.find('=') == std::string_view::npos) {
        if (!DecodePercent(query, unwrapped) || unwrapped.find('=') == std::string::npos) {
            error = "no fields in the query";
            return false;
        }
        // Squid quotes %o for HTML before it escapes it: "&" arrives as "&amp;".
        for (size_t at; (at = unwrapped.find("&amp;")) != std::string::npos;)
            unwrapped.replace(at, 5, "&");
        query = unwrapped;
    }
    while (!query.empty()) {
        const size_t amp = query.find_first_of("&;");
        const std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        std::string name;
        std::string value;
        if (!DecodePercent(part.substr(0, eq), name) ||
            (eq != std::string_view::npos && !DecodePercent(part.substr(eq + 1), value))) {
            error = "a broken %-escape";
            return false;
        }
        if (name.size() > kMaxField || value.size() > kMaxField) {
            error = "a field over " + std::to_string(kMaxField) + " bytes";
            return false;
        }
        if (fields.size() == kMaxFields) {
            error = "more than " + std::to_string(kMaxFields) + " fields";
            return false;
        }
        if (!fields.emplace(std::move(name), std::move(value)).second) {
            error = "a field given twice";
            return false;
        }
    }
    return true;
}
