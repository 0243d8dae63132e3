#include "RequestLine.h"

#include "SquidFormatCodes.h"
#include "ZyPort/WordBytes.h"
#include "url/UrlUnescape.h"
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
// eight bytes at a time (a URL is a long word). Squid separates the words of
// a request line by one blank (' '); a tab is a byte of a raw user name.
size_t WordLength(std::string_view text)
{
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const uint64_t blanks = ZyPort::BytesEqual(ZyPort::LoadWord(text, i), ' ');
        if (blanks != 0)
            return i + ZyPort::FirstByte(blanks);
    }
    while (i < text.size() && text[i] != ' ')
        ++i;
    return i;
}

// Splits a request line at each blank: two blanks in a row, or one at either
// end, make an empty word, which no value is.
void SplitWords(std::string_view line, std::vector<std::string_view> &words)
{
    words.clear();
    if (line.empty())
        return;
    while (true) {
        const size_t length = WordLength(line);
        words.push_back(line.substr(0, length));
        if (length == line.size())
            return;
        line.remove_prefix(length + 1);
    }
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

struct ScannedCode {
    std::string name;      // as written, "{arguments}" included
    std::string modifiers; // the quoting and alignment modifiers
    bool width = false;    // a width or precision
};

// The name without its "{arguments}": what Squid knows it by.
std::string BareName(std::string_view name)
{
    std::string bare;
    while (!name.empty()) {
        if (name.front() == '{') {
            name.remove_prefix(std::min(name.find('}'), name.size() - 1) + 1);
            continue;
        }
        bare += name.front();
        name.remove_prefix(1);
    }
    return bare;
}

// A format code at text[0] == '%': Squid's "%[modifiers][width]{arg}name{arg}".
// Returns its length and its parts, or 0 when it is not one.
size_t ScanCode(std::string_view text, ScannedCode &code)
{
    size_t i = 1;
    while (i < text.size() && std::string_view("\"'[#/-").find(text[i]) != std::string_view::npos)
        code.modifiers += text[i++];
    const size_t widthStart = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        ++i;
    code.width = i != widthStart;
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
    code.name.assign(text.substr(nameStart, i - nameStart));
    return i;
}

// Why a code cannot be read, or "".
std::string CodeProblem(const std::string &written, const ScannedCode &code)
{
    const std::string bare = BareName(code.name);
    if (!IsSquidFormatCode(bare))
        return "'" + written + "' is no format code of Squid";
    if (bare == "DATA")
        return written + ": zype-host reads the acl's arguments after the values; drop it";
    if (FieldOf(bare) == RequestField::User &&
        (code.width || !(code.modifiers.empty() || code.modifiers == "#")))
        return written + ": a user name is read raw (%un) or URL-escaped (%#un), without a width";
    return "";
}

bool ParseWord(std::string_view word, RequestFormat::Word &pieces, std::string &error)
{
    while (!word.empty()) {
        RequestFormat::Piece piece;
        if (word[0] == '%' && word.size() > 1 && word[1] == '%') {
            piece.text = "%";
            word.remove_prefix(2);
        } else if (word[0] == '%') {
            ScannedCode code;
            const size_t length = ScanCode(word, code);
            if (length == 0) {
                error = "'" + std::string(word) + "' is no format code";
                return false;
            }
            piece.code = true;
            piece.text = word.substr(0, length);
            error = CodeProblem(piece.text, code);
            if (!error.empty())
                return false;
            piece.field = FieldOf(BareName(code.name));
            piece.escaped = code.modifiers == "#";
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

void Store(RequestLine &request, const RequestFormat::Piece &piece, std::string_view value)
{
    const RequestField field = piece.field;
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
    if (!target->empty())
        return;
    *target = value;
    if (field == RequestField::User)
        request.userEscaped = piece.escaped;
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
        Store(request, piece, value);
    }
    return word.empty();
}

// A line that does not fit: its channel ID and the reason, no values.
bool Unfit(RequestLine &request, std::string error)
{
    request.url = request.client = request.user = request.method = {};
    request.myAddress = request.myPort = request.tlsName = {};
    request.userEscaped = false;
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

std::string FormatText(const RequestFormat &format)
{
    return format.protocol() == RequestFormat::Protocol::Rewrite ? "URL " + format.text()
                                                                 : format.text();
}

// Reads the words of request.words by the format, with or without a channel ID
// first. Where the option said which, a raw user name takes the words left
// over (its blanks); else it is one word. No value is an empty word, and
// neither is an acl argument, so a name with a blank at an end never reads
// as the name without it.
bool ReadWords(bool channel, const RequestFormat &format, RequestLine &request)
{
    request.channel.clear();
    Unfit(request, std::string());
    const std::vector<std::string_view> &words = request.words;
    size_t at = 0;
    if (channel) {
        if (words.empty() || !IsDigits(words.front()))
            return Unfit(request, Shown(words.empty() ? "" : words.front()) +
                                      " is no channel ID (--channel-ids)");
        request.channel.assign(words.front());
        request.channel += ' ';
        at = 1;
    }
    const bool rewrite = format.protocol() == RequestFormat::Protocol::Rewrite;
    const size_t raw = format.rawUserWord();
    const bool elastic =
        raw != RequestFormat::kNoWord && format.channelIds() != RequestFormat::ChannelIds::FromLine;
    const size_t expected = format.words().size() + (rewrite ? 1 : 0);
    const size_t count = words.size() - at;
    // The count is looked at first: a line of too few (or, for the rewriter,
    // too many) words is answered so whatever its words hold.
    size_t surplus = 0; // the words a raw user name takes beyond its own
    if (rewrite && (count == expected || (elastic && count > expected))) {
        surplus = count - expected;
    } else if (!rewrite && !elastic && count >= expected) {
    } else if (!rewrite && elastic && count > expected && words.back() == "-") {
        surplus = count - expected - 1;
    } else if (!rewrite && elastic && count > expected) {
        return Unfit(request, "the line does not end with the '-' of an acl without "
                              "arguments, which a raw user name (" +
                                  format.words()[raw].front().text +
                                  ") needs to be told from them; give the acl none, or "
                                  "write %#un");
    } else {
        return Unfit(request, "the line has " + std::to_string(count) + " value" +
                                  (count == 1 ? "" : "s") + " where the format (" +
                                  FormatText(format) + ") has " + std::to_string(expected) +
                                  (!rewrite && elastic ? " and the acl's '-' one more" : ""));
    }
    if (rewrite) {
        request.values.emplace_back("URL", words[at]);
        request.url = words[at];
        ++at;
    }
    for (size_t w = 0; w < format.words().size(); ++w) {
        const RequestFormat::Word &pieces = format.words()[w];
        std::string_view word = words[at++];
        if (w == raw && surplus != 0) {
            const std::string_view last = words[at + surplus - 1];
            word = std::string_view(word.data(),
                                    static_cast<size_t>(last.data() + last.size() - word.data()));
            at += surplus;
        }
        if (word.empty() || !ReadWord(word, pieces, request))
            return Unfit(request, Shown(word) + " does not fit " + FormatWord(pieces));
    }
    if (!IsRequestUrl(request.url)) {
        const std::string shown = Shown(request.url.empty() ? "-" : request.url);
        return Unfit(request, shown + " where the format (" + FormatText(format) +
                                  ") has the URL is neither a URL nor a CONNECT host:port");
    }
    for (; at < words.size(); ++at) {
        if (words[at].empty())
            return Unfit(request, "the acl's arguments hold an empty word (two blanks in a row, "
                                  "or one at the end)");
    }
    return true;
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
    const ChannelIds ids = m_channelIds;
    *this = RequestFormat();
    m_protocol = protocol;
    m_channelIds = ids;
    size_t urls = 0;
    for (std::string_view rest = text;;) {
        const std::string_view word = NextWord(rest, true);
        if (word.empty())
            break;
        Word pieces;
        if (!ParseWord(word, pieces, error))
            return false;
        for (const auto &piece : pieces) {
            if (piece.field == RequestField::User && !piece.escaped) {
                if (m_rawUserWord != kNoWord) {
                    error = "two raw user codes cannot be told apart (a name may hold blanks); "
                            "write %#un for the second";
                    return false;
                }
                m_rawUserWord = m_words.size();
            }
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
    SplitWords(line, request.words);
    using Ids = RequestFormat::ChannelIds;
    if (format.channelIds() != Ids::FromLine)
        return ReadWords(format.channelIds() == Ids::Always, format, request);
    if (request.words.empty() || !IsDigits(request.words.front()))
        return ReadWords(false, format, request);
    // A first word of digits may be a value as well as a channel ID: the line
    // tells only when it fits its format one way and not the other.
    if (!ReadWords(false, format, request))
        return ReadWords(true, format, request);
    if (!ReadWords(true, format, request))
        return ReadWords(false, format, request);
    return Unfit(request, "the line fits the format (" + FormatText(format) +
                              ") with a channel ID and without one; give --channel-ids when "
                              "squid.conf sets concurrency, else --no-channel-ids");
}

RequestLine ParseRequestLine(std::string_view line, const RequestFormat &format)
{
    RequestLine request;
    ParseRequestLine(line, format, request);
    return request;
}

std::string UserName(const RequestLine &request)
{
    std::string name;
    if (request.userEscaped)
        AppendUrlUnescaped(name, request.user);
    else
        name.assign(request.user);
    return name;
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
