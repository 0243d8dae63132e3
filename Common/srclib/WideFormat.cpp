// printf-style formatting of UTF-16 formats (wide printf rules). Texts are
// handled here; each number is handed to snprintf with an equivalent narrow
// conversion directive.
#include "ZyCommon/WideFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "ZyPort/Text.h"

namespace ZyCommon::String {

namespace {

enum class Length { None, Hh, H, L, Ll, LongDouble, Size, Max, PtrDiff, Int32, Int64 };

// One parsed directive. "%-8.3hs" gives the flags "-", width 8, precision 3, length H and
// conversion 's'.
struct Directive {
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    Length length = Length::None;
    char conversion = 0;

    bool LeftAligned() const { return flags.find('-') != std::string::npos; }
};

// Walks the format once and takes arguments from m_args as it goes. The order of the reads is
// fixed by printf rules: a width given as *, then a precision given as *, then the value. One
// argument read with the wrong type spoils those after it.
class Formatter {
public:
    Formatter(std::u16string &out, va_list &args) : m_out(out), m_args(args) {}

    // On failure the text produced so far remains in m_out; FormatWideV gives it a scratch string
    // and throws that away.
    bool Run(const char16_t *format)
    {
        const char16_t *p = format;
        while (*p != u'\0') {
            if (*p != u'%') {
                m_out.push_back(*p++);
                continue;
            }
            ++p;
            Directive directive;
            if (!ParseDirective(p, directive) || !Convert(directive)) {
                return false;
            }
        }
        return true;
    }

private:
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Reads a decimal number; false when it does not fit an int.
    static bool ReadNumber(const char16_t *&p, int &value)
    {
        // Wider than int and tested after each digit, so the sum cannot overflow before it is
        // rejected. Without any digit the result is 0, which is how "%.s" comes to mean precision
        // 0.
        long long number = 0;
        while (IsDigit(*p)) {
            number = number * 10 + (*p++ - u'0');
            if (number > 0x7FFFFFFF) {
                return false;
            }
        }
        value = static_cast<int>(number);
        return true;
    }

    // Expects p just behind the '%' and leaves it behind the conversion character. Returns false
    // when a number is too large or the format ends in the middle of the directive.
    bool ParseDirective(const char16_t *&p, Directive &directive)
    {
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            directive.flags.push_back(static_cast<char>(*p++));
        }
        if (*p == u'*') {
            ++p;
            directive.width = va_arg(m_args, int);
            if (directive.width < 0) {
                directive.flags.push_back('-');
                // A negative * width means left-aligned: -8 becomes the flag '-' and width 8.
                // INT32_MIN has no positive counterpart in an int, so negating it would overflow,
                // and the largest int is used instead.
                directive.width = directive.width == INT32_MIN ? 0x7FFFFFFF : -directive.width;
            }
        } else if (IsDigit(*p) && !ReadNumber(p, directive.width)) {
            return false;
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                directive.precision = va_arg(m_args, int);
                if (directive.precision < 0) {
                    // A negative * precision counts as not given, unlike 0, which would cut a text
                    // to nothing.
                    directive.precision = -1;
                }
            } else if (!ReadNumber(p, directive.precision)) {
                return false;
            }
        }
        ParseLength(p, directive);
        if (*p == u'\0') {
            return false;
        }
        // A plain cast would keep only the low byte and turn U+0164 into 'd' (0x64). The '?' leads
        // Convert to its failing default instead.
        directive.conversion = *p < 0x80 ? static_cast<char>(*p) : '?';
        ++p;
        return true;
    }

    // Longer prefixes are tested before their first letters. Otherwise "%I64d" would be taken as a
    // plain I, with '6' left over as the conversion, and "ll" would be taken as a single l.
    // Without a prefix the length stays None.
    static void ParseLength(const char16_t *&p, Directive &directive)
    {
        const std::u16string_view rest(p);
        if (rest.starts_with(u"I64")) {
            directive.length = Length::Int64, p += 3;
        } else if (rest.starts_with(u"I32")) {
            directive.length = Length::Int32, p += 3;
        } else if (rest.starts_with(u"hh")) {
            directive.length = Length::Hh, p += 2;
        } else if (rest.starts_with(u"ll")) {
            directive.length = Length::Ll, p += 2;
        } else if (*p == u'I' || *p == u'z' || *p == u'Z') {
            directive.length = Length::Size, ++p;
        } else if (*p == u'h') {
            directive.length = Length::H, ++p;
        } else if (*p == u'l' || *p == u'w') {
            directive.length = Length::L, ++p;
        } else if (*p == u'L') {
            directive.length = Length::LongDouble, ++p;
        } else if (*p == u'j') {
            directive.length = Length::Max, ++p;
        } else if (*p == u't') {
            directive.length = Length::PtrDiff, ++p;
        }
    }

    // Takes exactly the arguments its conversion needs, and "%%" takes none. An unknown conversion
    // ends the whole formatting, because the type of its argument, and so the position of the next
    // one, is not known.
    bool Convert(const Directive &directive)
    {
        switch (directive.conversion) {
        case '%':
            m_out.push_back(u'%');
            return true;
        case 'd':
        case 'i':
            // SignedArgument has already widened the value to long long, so "ll" is right whatever
            // length the format named.
            return AppendNumber(directive, "ll", SignedArgument(directive.length));
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return AppendNumber(directive, "ll", UnsignedArgument(directive.length));
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (directive.length == Length::LongDouble) {
                // A long double is passed differently from a double, so both the va_arg type and
                // the L prefix have to change together.
                return AppendNumber(directive, "L", va_arg(m_args, long double));
            }
            return AppendNumber(directive, "", va_arg(m_args, double));
        case 'p':
            return AppendNumber(directive, "", va_arg(m_args, void *));
        case 'c':
            return AppendCharacter(directive);
        case 's':
            return AppendText(directive);
        default:
            // %n and anything unknown.
            return false;
        }
    }

    // Arguments smaller than int arrive promoted to int, so they must be read as int and then
    // narrowed. "%hd" with 65537 therefore prints 1.
    long long SignedArgument(Length length)
    {
        switch (length) {
        case Length::Hh:
            return static_cast<signed char>(va_arg(m_args, int));
        case Length::H:
            return static_cast<short>(va_arg(m_args, int));
        case Length::L:
            return va_arg(m_args, long);
        case Length::Ll:
        case Length::Int64:
            return va_arg(m_args, long long);
        case Length::Size:
        case Length::PtrDiff:
            return va_arg(m_args, ptrdiff_t);
        case Length::Max:
            return static_cast<long long>(va_arg(m_args, intmax_t));
        case Length::Int32:
            return va_arg(m_args, int32_t);
        default:
            return va_arg(m_args, int);
        }
    }

    // Mirrors SignedArgument with unsigned types, so the narrowing drops high bits without a sign:
    // "%hhu" with 300 prints 44.
    unsigned long long UnsignedArgument(Length length)
    {
        switch (length) {
        case Length::Hh:
            return static_cast<unsigned char>(va_arg(m_args, int));
        case Length::H:
            return static_cast<unsigned short>(va_arg(m_args, int));
        case Length::L:
            return va_arg(m_args, unsigned long);
        case Length::Ll:
        case Length::Int64:
            return va_arg(m_args, unsigned long long);
        case Length::Size:
        case Length::PtrDiff:
            return va_arg(m_args, size_t);
        case Length::Max:
            return static_cast<unsigned long long>(va_arg(m_args, uintmax_t));
        case Length::Int32:
            return va_arg(m_args, uint32_t);
        default:
            return va_arg(m_args, unsigned int);
        }
    }

    // Formats one value with snprintf and an equivalent narrow directive.
    template <typename T>
    bool AppendNumber(const Directive &directive, const char *lengthText, T value)
    {
        // Rebuilds the directive with the length replaced: "%08.3I64d" becomes "%08.3lld". A width
        // that came from * is written out as digits, so snprintf needs no argument besides the
        // value.
        std::string narrow = "%" + directive.flags;
        if (directive.width >= 0) {
            narrow += std::to_string(directive.width);
        }
        if (directive.precision >= 0) {
            narrow += "." + std::to_string(directive.precision);
        }
        narrow += lengthText;
        narrow.push_back(directive.conversion);

        // The first call only measures and the second writes. The string gets one extra byte for
        // the NUL, which the resize then removes.
        const int length = std::snprintf(nullptr, 0, narrow.c_str(), value);
        if (length < 0) {
            return false;
        }
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), narrow.c_str(), value);
        text.resize(static_cast<size_t>(length));
        for (const char c : text) {
            m_out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        }
        return true;
    }

    // The width counts UTF-16 units and is a minimum: a piece of 3 in a width of 8 gets 5 spaces,
    // while a longer piece is appended uncut. Padding is done with spaces even if the flags
    // contain '0'.
    void AppendPadded(const Directive &directive, std::u16string_view piece)
    {
        const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
        const size_t padding = piece.size() < width ? width - piece.size() : 0;
        if (!directive.LeftAligned()) {
            m_out.append(padding, u' ');
        }
        m_out.append(piece);
        if (directive.LeftAligned()) {
            m_out.append(padding, u' ');
        }
    }

    bool AppendCharacter(const Directive &directive)
    {
        // Both narrow and wide characters are promoted to int when passed, so one read serves both
        // branches.
        const int value = va_arg(m_args, int);
        if (directive.length == Length::H) {
            const char narrow = static_cast<char>(value);
            // The converted string is a temporary that lives until the call ends, so the view
            // AppendPadded gets stays valid while it is used.
            AppendPadded(directive, ZyPort::MultiByteToUtf16(std::string_view(&narrow, 1)));
        } else {
            const char16_t wide = static_cast<char16_t>(value);
            AppendPadded(directive, std::u16string_view(&wide, 1));
        }
        return true;
    }

    // With the length h the text is narrow, otherwise it is UTF-16; a plain %s is therefore a wide
    // text here, as is %ls. Null prints as "(null)", which the precision can shorten too.
    bool AppendText(const Directive &directive)
    {
        const size_t limit = directive.precision >= 0 ? static_cast<size_t>(directive.precision)
                                                      : std::u16string_view::npos;
        if (directive.length == Length::H) {
            const char *text = va_arg(m_args, const char *);
            std::string_view narrow = text != nullptr ? text : "(null)";
            // The precision is applied before conversion and so counts bytes here, but UTF-16
            // units in the wide branch.
            AppendPadded(directive, ZyPort::MultiByteToUtf16(narrow.substr(0, limit)));
        } else {
            const char16_t *text = va_arg(m_args, const char16_t *);
            // Building the view measures the text up to its NUL, so the text must be terminated
            // even when a precision limits what is printed.
            std::u16string_view wide = text != nullptr ? text : u"(null)";
            AppendPadded(directive, wide.substr(0, limit));
        }
        return true;
    }

    std::u16string &m_out;
    // A reference, so that each method continues where the previous one stopped reading.
    va_list &m_args;
};

} // namespace

// The result replaces out only on success; after a failure or an exception out is unchanged. Since
// the text is built separately, an argument may even point into out's own content.
bool FormatWideV(std::u16string &out, const char16_t *format, va_list args)
{
    if (format == nullptr) {
        return false;
    }
    std::u16string text;
    va_list own;
    // The formatter reads from this copy, so the caller's list is not advanced and can be used
    // again.
    va_copy(own, args);
    Formatter formatter(text, own);
    bool ok = false;
    try {
        ok = formatter.Run(format);
    } catch (...) {
        // Appending can throw when memory runs out, and each va_copy needs its va_end on that path
        // too.
        va_end(own);
        throw;
    }
    va_end(own);
    if (ok) {
        out.swap(text);
    }
    return ok;
}

} // namespace ZyCommon::String
