// The request lines of Squid's two helper protocols: what each word holds, as
// the format codes of squid.conf name it, and the URL that is judged for it.
//
// External ACL ("external_acl_type ... %SRC %un %URI ..."):
//     [channel-ID ]VALUE... [ACL-ARGUMENT...]
// one word per format code in the order of the format, then the acl's own
// arguments, which Squid appends to every line ("-" when the acl has none).
// url_rewrite_program ("url_rewrite_extras ..."):
//     [channel-ID ]URL EXTRA...
// the URL, then exactly one word per word of url_rewrite_extras.
//
// Squid separates the words by one blank. It writes the URL escaped without
// escaping "%" itself, so the URL is kept as it arrives and never decoded
// here: the filter library decodes a URL once for matching. "-" is an absent
// value. A user name (%un and its kin) comes as it was authenticated, blanks,
// quotes, "%" and bytes from 0x80 raw; with the "#" modifier (%#un) Squid
// escapes it, "%" as "%25", and UserName() decodes it once.
//
// A raw user name may hold blanks, so its word takes the words that are left
// over: only one raw user code is taken, and with an external ACL its line
// ends with the "-" that Squid writes for an acl without arguments. Whether
// the first word is a channel ID is told by the option that says whether
// squid.conf sets concurrency (SetChannelIds), else by the line: it is one
// only when the line fits its format with one and does not without it.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

// What zype-host reads from a format code.
enum class RequestField {
    Url,       // %URI %>ru: the URL, or host:port of a CONNECT
    Client,    // %SRC %>a: the client's address
    User,      // %un %LOGIN %ul %ue %EXT_USER %IDENT %ui: a user name
    Method,    // %METHOD %>rm %rm
    MyAddress, // %MYADDR %la: the address the request came in on
    MyPort,    // %MYPORT %lp: the port it came in on
    Sni,       // %ssl::>sni: the name a TLS client asked for (SNI)
    Other,     // any other code: kept by its name, not read
};

// The format codes of one protocol's request line, parsed from the words of
// squid.conf ("%SRC,%un,%URI" or "%>a/%>A %un %>rm myip=%la myport=%lp"):
// words are separated by blanks or commas; a word holds codes and literal
// text ("myip=%la"), two codes of a word are kept apart by literal text, and
// the URL code stands alone in its word.
class RequestFormat {
public:
    enum class Protocol {
        ExternalAcl, // the URL is one of the codes; the acl's arguments follow them
        Rewrite,     // the URL comes first; the codes are those of url_rewrite_extras
    };

    // Whether each line starts with a channel ID (Squid's concurrency).
    enum class ChannelIds {
        FromLine, // as the line fits: with one, or without; a line that fits both is refused
        Always,   // --channel-ids: concurrency is above 0
        Never,    // --no-channel-ids: concurrency is 0
    };

    // External ACL: "%URI".
    static RequestFormat AclDefault();
    // url_rewrite: Squid's default url_rewrite_extras.
    static RequestFormat RewriteDefault();
    static constexpr const char *kAclDefault = "%URI";
    static constexpr const char *kRewriteDefault = "%>a/%>A %un %>rm myip=%la myport=%lp";

    // False with a one-line reason in `error`: an unknown or unclosed piece, a
    // code that Squid does not know (named), two codes without text between
    // them, no URL code (external ACL) or a URL code (url_rewrite, whose URL
    // comes first) or a second one, a user code with a modifier other than
    // "#" or a width, a second raw user code, %DATA (zype-host reads the acl's
    // arguments after the values).
    bool Parse(Protocol protocol, std::string_view text, std::string &error);
    void SetChannelIds(ChannelIds ids) { m_channelIds = ids; }

    struct Piece {
        bool code = false; // a format code, else literal text
        std::string text;  // the code as written ("%>a") or the literal text
        RequestField field = RequestField::Other;
        bool escaped = false; // written with "#": Squid URL-escapes the value
    };
    using Word = std::vector<Piece>;

    Protocol protocol() const { return m_protocol; }
    const std::vector<Word> &words() const { return m_words; }
    // The format as it is read: its words separated by blanks.
    const std::string &text() const { return m_text; }
    ChannelIds channelIds() const { return m_channelIds; }
    // The word that holds a raw user name, or kNoWord.
    static constexpr size_t kNoWord = static_cast<size_t>(-1);
    size_t rawUserWord() const { return m_rawUserWord; }

private:
    Protocol m_protocol = Protocol::ExternalAcl;
    std::vector<Word> m_words;
    std::string m_text;
    ChannelIds m_channelIds = ChannelIds::FromLine;
    size_t m_rawUserWord = kNoWord;
};

// One request line, parsed by a RequestFormat. The fields hold the first code
// of their kind; "" where the value is absent ("-") or the format has none.
// The values are views into the line that was parsed (and the codes into the
// format): they stay valid as long as both do.
struct RequestLine {
    std::string channel;        // "" or the channel ID followed by one blank, for the answer
    std::string_view url;       // the URL word as Squid sent it, not decoded
    std::string_view client;    // client address
    std::string_view user;      // user name, as Squid sent it (see UserName)
    bool userEscaped = false;   // sent by a "#" code: URL-escaped
    std::string_view method;    // request method
    std::string_view myAddress; // address the request came in on
    std::string_view myPort;    // port it came in on
    std::string_view tlsName;   // the TLS name (SNI) the client asked for, as Squid escaped it
    // Every code with its value ("" for "-"), in the order of the format.
    std::vector<std::pair<std::string_view, std::string_view>> values;
    // Why the line does not fit its format (then it is not judged); "" when it fits.
    std::string error;
    // The line's words, split at each blank (kept for the next line's buffers).
    std::vector<std::string_view> words;
};

// The user name as it was authenticated: decoded once when Squid escaped it.
std::string UserName(const RequestLine &request);

// Parses into `request`, whose buffers are reused from one line to the next.
// False when the line does not fit (request.error says why; only the channel
// is kept then).
bool ParseRequestLine(std::string_view line, const RequestFormat &format, RequestLine &request);
RequestLine ParseRequestLine(std::string_view line, const RequestFormat &format);
// A string that ends with the call would leave the views dangling.
template <class Text>
requires std::same_as<Text, std::string>
bool ParseRequestLine(Text &&line, const RequestFormat &format, RequestLine &request) = delete;
template <class Text>
requires std::same_as<Text, std::string> RequestLine ParseRequestLine(Text &&line,
                                                                      const RequestFormat &format)
= delete;

// Whether `url` is an absolute URL ("scheme://...") or the host:port of a CONNECT.
bool IsRequestUrl(std::string_view url);

// A CONNECT request names its target in authority form ("host:port", no scheme
// and no path); it is judged as "https://host/" (port 443) or
// "https://host:port/", so https:// and *:// entries and the rating apply. Any
// other text is returned unchanged.
std::string JudgedUrl(std::string_view url);
// The same, written into `buffer` only for a CONNECT target: any other URL is
// returned as it is, without a copy.
std::string_view JudgedUrl(std::string_view url, std::string &buffer);
