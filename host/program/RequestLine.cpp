#include "RequestLine.h"

#include "ZyPort/WordBytes.h"
#include "url/UrlValidity.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view NextWord(std::string_view &rest, bool commas)
{
    const auto separator = [commas](char c) { return IsBlank(c) || (commas && c == ','); };
    size_t start = 0;
    while (start < rest.size() && separator(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !separator(rest[end]))
        ++end;
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

// The length of the word at the start of text: up to its first blank, read
// eight bytes at a time (a URL is a long word).
size_t WordLength(std::string_view text)
{
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const uint64_t word = ZyPort::LoadWord(text, i);
        const uint64_t blanks = ZyPort::BytesEqual(word, ' ') | ZyPort::BytesEqual(word, '\t');
        if (blanks != 0)
            return i + ZyPort::FirstByte(blanks);
    }
    while (i < text.size() && !IsBlank(text[i]))
        ++i;
    return i;
}

// The next word of a request line, blanks being its only separators.
std::string_view NextLineWord(std::string_view &rest)
{
    size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start]))
        ++start;
    const size_t length = WordLength(rest.substr(start));
    const std::string_view word = rest.substr(start, length);
    rest.remove_prefix(start + length);
    return word;
}

size_t CountWords(std::string_view rest)
{
    size_t count = 0;
    while (!NextLineWord(rest).empty())
        ++count;
    return count;
}

struct CodeName {
    const char *name;
    RequestField field;
};

// The codes zype-host reads, in Squid's long and short spellings.
const CodeName kCodes[] = {
    {"URI", RequestField::Url},          {">ru", RequestField::Url},
    {"SRC", RequestField::Client},       {">a", RequestField::Client},
    {"LOGIN", RequestField::User},       {"un", RequestField::User},
    {"ul", RequestField::User},          {"ue", RequestField::User},
    {"EXT_USER", RequestField::User},    {"IDENT", RequestField::User},
    {"ui", RequestField::User},          {"METHOD", RequestField::Method},
    {">rm", RequestField::Method},       {"rm", RequestField::Method},
    {"MYADDR", RequestField::MyAddress}, {"la", RequestField::MyAddress},
    {"MYPORT", RequestField::MyPort},    {"lp", RequestField::MyPort},
    {"ssl::>sni", RequestField::Sni},
};

RequestField FieldOf(std::string_view name)
{
    for (const auto &code : kCodes) {
        if (name == code.name)
            return code.field;
    }
    return RequestField::Other;
}

// A format code at text[0] == '%': Squid's "%[modifiers][width]{arg}name{arg}".
// Returns its length and the name that decides its field, or 0 when it is not one.
size_t ScanCode(std::string_view text, std::string &name)
{
    size_t i = 1;
    while (i < text.size() && std::string_view("\"'[#/-").find(text[i]) != std::string_view::npos)
        ++i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    const size_t nameStart = i;
    bool letter = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{') {
            const size_t close = text.find('}', i);
            if (close == std::string_view::npos)
                return 0;
            i = close + 1;
            letter = true;
        } else if (IsLetter(c) || c == '_' || c == ':' || c == '<' || c == '>') {
            letter = letter || IsLetter(c);
            ++i;
        } else {
            break;
        }
    }
    if (!letter)
        return 0;
    name.assign(text.substr(nameStart, i - nameStart));
    return i;
}

bool ParseWord(std::string_view word, RequestFormat::Word &pieces, std::string &error)
{
    while (!word.empty()) {
        RequestFormat::Piece piece;
        if (word[0] == '%' && word.size() > 1 && word[1] == '%') {
            piece.text = "%";
            word.remove_prefix(2);
        } else if (word[0] == '%') {
            std::string name;
            const size_t length = ScanCode(word, name);
            if (length == 0) {
                error = "'" + std::string(word) + "' is no format code";
                return false;
            }
            piece.code = true;
            piece.text = word.substr(0, length);
            piece.field = FieldOf(name);
            word.remove_prefix(length);
            if (!pieces.empty() && pieces.back().code) {
                error = pieces.back().text + " and " + piece.text +
                        " need text between them to be told apart";
                return false;
            }
        } else {
            const size_t percent = word.find('%');
            piece.text = word.substr(0, percent);
            word.remove_prefix(percent == std::string_view::npos ? word.size() : percent);
        }
        if (!piece.code && !pieces.empty() && !pieces.back().code)
            pieces.back().text += piece.text;
        else
            pieces.push_back(std::move(piece));
    }
    return true;
}

// The start of a word for a message, quoted.
std::string Shown(std::string_view word)
{
    constexpr size_t kShown = 80;
    if (word.size() <= kShown)
        return "'" + std::string(word) + "'";
    return "'" + std::string(word.substr(0, kShown)) + "...'";
}

bool IsConnectAuthority(std::string_view url)
{
    const size_t colon = url.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || !IsDigits(url.substr(colon + 1)) ||
        url.size() - colon - 1 > 5)
        return false;
    const std::string_view host = url.substr(0, colon);
    if (host.find_first_of("/?#") != std::string_view::npos)
        return false;
    // A bare IPv6 address has more colons and must be bracketed.
    if (host.find(':') != std::string_view::npos)
        return host.front() == '[' && host.back() == ']' && host.size() > 2;
    return host.find_first_of("[]") == std::string_view::npos;
}

bool IsAbsoluteUrl(std::string_view url)
{
    const size_t scheme = UrlSchemeLength(url);
    return scheme != 0 && url.size() > scheme + 3;
}

void Store(RequestLine &request, RequestField field, std::string_view value)
{
    std::string_view *target = nullptr;
    switch (field) {
    case RequestField::Url:
        target = &request.url;
        break;
    case RequestField::Client:
        target = &request.client;
        break;
    case RequestField::User:
        target = &request.user;
        break;
    case RequestField::Method:
        target = &request.method;
        break;
    case RequestField::MyAddress:
        target = &request.myAddress;
        break;
    case RequestField::MyPort:
        target = &request.myPort;
        break;
    case RequestField::Sni:
        target = &request.tlsName;
        break;
    case RequestField::Other:
        return;
    }
    if (target->empty())
        *target = value;
}

// Splits one word of the line by the pieces of its format word.
bool ReadWord(std::string_view word, const RequestFormat::Word &pieces, RequestLine &request)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        const RequestFormat::Piece &piece = pieces[i];
        if (!piece.code) {
            if (word.substr(0, piece.text.size()) != piece.text)
                return false;
            word.remove_prefix(piece.text.size());
            continue;
        }
        size_t end = word.size();
        if (i + 1 < pieces.size()) {
            end = word.find(pieces[i + 1].text);
            if (end == std::string_view::npos)
                return false;
        }
        std::string_view value = word.substr(0, end);
        word.remove_prefix(end);
        if (value == "-")
            value = {};
        request.values.emplace_back(piece.text, value);
        Store(request, piece.field, value);
    }
    return word.empty();
}

// A line that does not fit: its channel ID and the reason, no values.
bool Unfit(RequestLine &request, std::string error)
{
    request.url = request.client = request.user = request.method = {};
    request.myAddress = request.myPort = request.tlsName = {};
    request.values.clear();
    request.error = std::move(error);
    return false;
}

std::string FormatWord(const RequestFormat::Word &pieces)
{
    std::string text;
    for (const auto &piece : pieces) {
        for (const char c : piece.text)
            text += !piece.code && c == '%' ? "%%" : std::string(1, c);
    }
    return text;
}

} // namespace

RequestFormat RequestFormat::AclDefault()
{
    RequestFormat format;
    std::string error;
    format.Parse(Protocol::ExternalAcl, kAclDefault, error);
    return format;
}

RequestFormat RequestFormat::RewriteDefault()
{
    RequestFormat format;
    std::string error;
    format.Parse(Protocol::Rewrite, kRewriteDefault, error);
    return format;
}

bool RequestFormat::Parse(Protocol protocol, std::string_view text, std::string &error)
{
    *this = RequestFormat();
    m_protocol = protocol;
    size_t urls = 0;
    for (std::string_view rest = text;;) {
        const std::string_view word = NextWord(rest, true);
        if (word.empty())
            break;
        Word pieces;
        if (!ParseWord(word, pieces, error))
            return false;
        for (const auto &piece : pieces) {
            if (piece.field != RequestField::Url)
                continue;
            if (pieces.size() != 1) {
                error = piece.text + " must stand alone in its word, not in '" + std::string(word) +
                        "'";
                return false;
            }
            ++urls;
        }
        if (!m_text.empty())
            m_text += ' ';
        m_text += FormatWord(pieces);
        m_words.push_back(std::move(pieces));
    }
    if (protocol == Protocol::ExternalAcl && urls != 1) {
        error = urls == 0 ? "the format names no URL (%URI)" : "the format names the URL twice";
        return false;
    }
    if (protocol == Protocol::Rewrite && urls != 0) {
        error = "a rewrite line starts with the URL; the format names only url_rewrite_extras";
        return false;
    }
    return true;
}

bool ParseRequestLine(std::string_view line, const RequestFormat &format, RequestLine &request)
{
    request.channel.clear();
    Unfit(request, std::string());
    std::string_view rest = line;
    std::string_view word = NextLineWord(rest);
    std::string_view all = line; // the values, and the acl's arguments
    if (IsDigits(word)) {
        request.channel.assign(word);
        request.channel += ' ';
        all = rest;
        word = NextLineWord(rest);
    }
    const bool rewrite = format.protocol() == RequestFormat::Protocol::Rewrite;
    const size_t expected = format.words().size() + (rewrite ? 1 : 0);
    const auto what = [&format, rewrite] {
        return rewrite ? "URL " + format.text() : format.text();
    };
    // The count is looked at first: a line of too few (or, for the rewriter,
    // too many) words is answered so whatever its words hold.
    const auto countWrong = [&]() {
        const size_t count = CountWords(all);
        if (count >= expected && !(rewrite && count > expected))
            return false;
        Unfit(request, "the line has " + std::to_string(count) + " value" +
                           (count == 1 ? "" : "s") + " where the format (" + what() + ") has " +
                           std::to_string(expected));
        return true;
    };
    if (rewrite) {
        if (word.empty()) {
            countWrong(); // no word at all: too few
            return false;
        }
        request.values.emplace_back("URL", word);
        request.url = word;
    }
    // The word of each format word, each read only when it is wanted: the
    // acl's arguments after the values are not looked at.
    bool taken = rewrite;
    for (const auto &pieces : format.words()) {
        if (taken)
            word = NextLineWord(rest);
        taken = true;
        if (word.empty() || !ReadWord(word, pieces, request)) {
            if (countWrong())
                return false;
            return Unfit(request, Shown(word) + " does not fit " + FormatWord(pieces));
        }
    }
    if (rewrite && !NextLineWord(rest).empty() && countWrong())
        return false;
    if (!IsRequestUrl(request.url)) {
        const std::string shown = Shown(request.url.empty() ? "-" : request.url);
        return Unfit(request, shown + " where the format (" + what() +
                                  ") has the URL is neither a URL nor a CONNECT host:port");
    }
    return true;
}

RequestLine ParseRequestLine(std::string_view line, const RequestFormat &format)
{
    RequestLine request;
    ParseRequestLine(line, format, request);
    return request;
}

bool IsRequestUrl(std::string_view url) { return IsAbsoluteUrl(url) || IsConnectAuthority(url); }

std::string_view JudgedUrl(std::string_view url, std::string &buffer)
{
    // A text with "://" is never host:port (its host would hold a '/'): the
    // common case, told without searching the text from its end.
    if (url.find("://") != std::string_view::npos || !IsConnectAuthority(url))
        return url;
    const size_t colon = url.rfind(':');
    const std::string_view host = url.substr(0, colon);
    const std::string_view port = url.substr(colon + 1);
    buffer.assign("https://").append(host);
    if (port != "443")
        buffer.append(":").append(port);
    buffer += '/';
    return buffer;
}

std::string JudgedUrl(std::string_view url)
{
    std::string buffer;
    return std::string(JudgedUrl(url, buffer));
}
