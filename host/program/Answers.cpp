#include "Answers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

const char kFilterUnavailable[] = "filter unavailable";
#include "BlockPage.h"
#include "ZyPort/WordBytes.h"

namespace {

const char *VerdictWord(const HostVerdict &verdict)
{
    if (verdict.kind == HostVerdict::Kind::Judged)
        return verdict.block ? "BLOCK" : "PASS";
    return "ERROR";
}

// Whether the text holds a byte that quoting changes: '"', '\\', a control
// byte; eight bytes at a time, since nearly every text holds none.
bool NeedsEscapes(std::string_view text)
{
    const auto special = [](uint64_t word) {
        return (ZyPort::BytesBelow(word, 0x20) | ZyPort::BytesEqual(word, 0x7F) |
                ZyPort::BytesEqual(word, '"') | ZyPort::BytesEqual(word, '\\')) != 0;
    };
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if (special(ZyPort::LoadWord(text, i)))
            return true;
    }
    // The last bytes in a word filled up with letters.
    uint64_t word = ZyPort::kWordOnes * 'a';
    if (i < text.size())
        std::memcpy(&word, text.data() + i, text.size() - i);
    return special(word);
}

// A text in double quotes with '"' and '\' escaped by a backslash; a control
// character becomes \u00XX (JSON) or a blank (Squid's helper replies).
void AppendQuoted(std::string &out, std::string_view text, bool json)
{
    out += '"';
    if (!NeedsEscapes(text)) {
        out.append(text);
        out += '"';
        return;
    }
    size_t plain = 0; // start of the run not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool special = c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F;
        if (!special)
            continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (json) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += ' ';
        }
    }
    out.append(text, plain, std::string_view::npos);
    out += '"';
}

std::string Quote(std::string_view text, bool json)
{
    std::string out;
    out.reserve(text.size() + 2);
    AppendQuoted(out, text, json);
    return out;
}

std::string JsonString(std::string_view text) { return Quote(text, true); }

// The answer's words: message= for people, log= for %ea, the same text.
void AppendWords(std::string &out, const HostVerdict &verdict)
{
    out += "message=";
    const size_t quoted = out.size();
    AppendQuoted(out, verdict.message, false);
    // The same quoted text again, copied rather than quoted twice.
    const size_t length = out.size() - quoted;
    out += " log=";
    out.reserve(out.size() + length);
    out.append(out, quoted, length);
}

std::string Words(const HostVerdict &verdict)
{
    std::string out;
    out.reserve(2 * verdict.message.size() + 16);
    AppendWords(out, verdict);
    return out;
}

std::string Broken(std::string_view channel, const HostVerdict &verdict)
{
    return std::string(channel) + "BH message=" + SquidQuote(verdict.message) + "\n";
}

bool Unjudged(const HostVerdict &verdict)
{
    return verdict.kind == HostVerdict::Kind::EngineError ||
           verdict.kind == HostVerdict::Kind::Unconfigured;
}

// The words of an answer for a request that was not judged.
HostVerdict Unavailable(const HostVerdict &verdict)
{
    HostVerdict words;
    words.reason = kFilterUnavailable;
    words.message = std::string(kFilterUnavailable) + ": " + verdict.message;
    return words;
}

// The category code that a block page shows: none when the lists, the
// default-block mode or the validity check decided (the record's "UD" or "ER"
// is no category of the site).
std::string_view BlockPageCode(const HostVerdict &verdict)
{
    const std::string_view code = RecordField(verdict.record.szCategoryCode);
    if (code == "UD" || verdict.reason == "blacklist" || verdict.reason == "default block")
        return {};
    return code;
}

} // namespace

void AppendShellLine(std::string &out, const HostVerdict &verdict, std::string_view url)
{
    out.append(VerdictWord(verdict)).append(" ").append(verdict.message).append(" ").append(url);
    out += '\n';
}

std::string ShellLine(const HostVerdict &verdict, std::string_view url)
{
    std::string out;
    out.reserve(std::char_traits<char>::length(VerdictWord(verdict)) + verdict.message.size() +
                url.size() + 3);
    AppendShellLine(out, verdict, url);
    return out;
}

std::string JsonLine(const HostVerdict &verdict, std::string_view url)
{
    std::string out = "{\"url\":" + JsonString(url) + ",\"verdict\":\"" + VerdictWord(verdict) +
                      "\",\"reason\":" + JsonString(verdict.reason) +
                      ",\"message\":" + JsonString(verdict.message);
    if (verdict.policy)
        out += ",\"policy\":" + (verdict.policy->empty() ? "null" : JsonString(*verdict.policy));
    if (verdict.kind != HostVerdict::Kind::Judged)
        return out + ",\"code\":" + std::to_string(verdict.code) + "}\n";
    const ZypeURLFilterOutput &r = verdict.record;
    const auto number = [&out](const char *name, uint32_t value) {
        out += ",\"" + std::string(name) + "\":" + std::to_string(value);
    };
    const auto text = [&out](const char *name, std::string_view value) {
        out += ",\"" + std::string(name) + "\":" + JsonString(value);
    };
    number("dwVerdict", r.dwVerdict);
    number("dwMode", r.dwMode);
    text("szCategoryGroupId", RecordField(r.szCategoryGroupId));
    text("szCategoryGroupName", RecordField(r.szCategoryGroupName));
    text("szCategoryCode", RecordField(r.szCategoryCode));
    text("szCategoryName", RecordField(r.szCategoryName));
    number("dwCredLevel", r.dwCredLevel);
    text("szCredGroupName", RecordField(r.szCredGroupName));
    number("dwCredScore", r.dwCredScore);
    text("szRealIP", RecordField(r.szRealIP));
    number("dwReason", r.dwReason);
    number("dwGroupValue", r.dwGroupValue);
    text("szResultGroupId", RecordField(r.szResultGroupId));
    text("szResultCode", RecordField(r.szResultCode));
    number("dwScoreThreshold", r.dwScoreThreshold);
    return out + "}\n";
}

void AppendSquidAclAnswer(std::string &out, std::string_view channel, const HostVerdict &verdict,
                          bool failOpen)
{
    if (Unjudged(verdict) && !failOpen) {
        out += Broken(channel, verdict);
        return;
    }
    out.append(channel);
    if (Unjudged(verdict)) {
        out += "ERR ";
        AppendWords(out, Unavailable(verdict));
    } else {
        out += verdict.block ? "OK " : "ERR ";
        AppendWords(out, verdict);
    }
    out += '\n';
}

void SquidAnswers::AppendAcl(std::string &out, std::string_view channel, const HostVerdict &verdict,
                             bool failOpen)
{
    if (Unjudged(verdict)) {
        AppendSquidAclAnswer(out, channel, verdict, failOpen);
        return;
    }
    const Kept *kept = nullptr;
    for (const Kept &words : m_kept) {
        if (words.block == verdict.block && words.message == verdict.message) {
            kept = &words;
            break;
        }
    }
    Kept made;
    if (kept == nullptr) {
        made = {verdict.block, verdict.message, std::string()};
        AppendSquidAclAnswer(made.text, {}, verdict, failOpen);
        if (m_kept.size() < kKept)
            m_kept.push_back(made);
        kept = &made;
    }
    out.append(channel).append(kept->text);
}

void SquidAnswers::AppendRewrite(std::string &out, std::string_view channel,
                                 const HostVerdict &verdict, std::string_view blockPage,
                                 std::string_view url, bool failOpen, std::string_view client,
                                 std::string_view user, const UrlRewrite *rewrite)
{
    if (rewrite != nullptr && !Unjudged(verdict) && !verdict.block) {
        out.append(channel);
        if (rewrite->redirect != 0)
            out.append("OK status=").append(std::to_string(rewrite->redirect)).append(" url=");
        else
            out.append("OK rewrite-url=");
        AppendQuoted(out, rewrite->url, false);
        out += ' ';
        AppendWords(out, verdict);
        out += '\n';
    } else if (!Unjudged(verdict) && !verdict.block)
        AppendAcl(out, channel, verdict, failOpen);
    else
        out += SquidRewriteAnswer(channel, verdict, blockPage, url, failOpen, client, user);
}

std::string SquidAclAnswer(std::string_view channel, const HostVerdict &verdict, bool failOpen)
{
    std::string out;
    out.reserve(channel.size() + 2 * verdict.message.size() + 24);
    AppendSquidAclAnswer(out, channel, verdict, failOpen);
    return out;
}

std::string SquidRewriteAnswer(std::string_view channel, const HostVerdict &verdict,
                               std::string_view blockPage, std::string_view url, bool failOpen,
                               std::string_view client, std::string_view user)
{
    if (Unjudged(verdict) && failOpen)
        return Broken(channel, verdict);
    if (Unjudged(verdict)) {
        const HostVerdict words = Unavailable(verdict);
        return std::string(channel) +
               "OK status=302 url=" + SquidQuote(BlockPageUrl(blockPage, url, words.reason, "")) +
               " " + Words(words) + "\n";
    }
    if (!verdict.block)
        return std::string(channel) + "ERR " + Words(verdict) + "\n";
    const std::string_view code = BlockPageCode(verdict);
    const std::string target = ExpandBlockPage(
        blockPage,
        BlockPageFacts{
            url, verdict.reason, code,
            code.empty() ? std::string_view() : RecordField(verdict.record.szCategoryName),
            verdict.policy ? std::string_view(*verdict.policy) : std::string_view(), client, user});
    return std::string(channel) + "OK status=302 url=" + SquidQuote(target) + " " + Words(verdict) +
           "\n";
}

void DescribeRewrite(HostVerdict &verdict, const UrlRewrite &rewrite)
{
    if (Unjudged(verdict))
        return;
    if (verdict.block) {
        verdict.message += " (" + rewrite.words + ")";
        return;
    }
    verdict.reason = rewrite.reason;
    verdict.message = verdict.policy && !verdict.policy->empty()
                          ? "policy " + *verdict.policy + ": " + rewrite.words
                          : rewrite.words;
}

std::string SquidQuote(std::string_view text) { return Quote(text, false); }

std::string BlockPageQuery(const HostVerdict &verdict, std::string_view url,
                           std::string_view client, std::string_view user)
{
    constexpr size_t kShownUrl = 1024;
    if (Unjudged(verdict))
        return "reason=" + EscapePercent(kFilterUnavailable) +
               ";url=" + EscapePercent(url.substr(0, kShownUrl));
    const std::string_view code = BlockPageCode(verdict);
    return ExpandBlockPage(
        "policy=%p;reason=%r;code=%c;category=%n;url=%u;client=%a;user=%i",
        BlockPageFacts{
            url.substr(0, kShownUrl), verdict.reason, code,
            code.empty() ? std::string_view() : RecordField(verdict.record.szCategoryName),
            verdict.policy ? std::string_view(*verdict.policy) : std::string_view(), client, user});
}

void AppendSquidAclFieldsAnswer(std::string &out, std::string_view channel,
                                const HostVerdict &verdict, std::string_view query,
                                std::string_view rule, bool failOpen)
{
    const bool unjudged = Unjudged(verdict);
    if ((unjudged && failOpen) || (!unjudged && !verdict.block)) {
        AppendSquidAclAnswer(out, channel, verdict, failOpen);
        return;
    }
    out.append(channel).append(unjudged ? "BH message=" : "OK message=");
    AppendQuoted(out, query, false);
    out += " log=";
    AppendQuoted(out, unjudged ? Unavailable(verdict).message : verdict.message, false);
    if (!unjudged && !rule.empty()) {
        out += " block_rule=";
        AppendQuoted(out, rule, false);
    }
    out += '\n';
}

std::string EscapePercent(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string BlockPageUrl(std::string_view page, std::string_view url, std::string_view reason,
                         std::string_view code)
{
    return ExpandBlockPage(page, BlockPageFacts{url, reason, code, {}, {}, {}, {}});
}
