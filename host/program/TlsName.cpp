#include "TlsName.h"

#include "Answers.h"
#include "PolicyEngines.h"

namespace {

constexpr size_t kMaxHostName = 253;

bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool Unjudged(const HostVerdict &verdict)
{
    return verdict.kind == HostVerdict::Kind::EngineError ||
           verdict.kind == HostVerdict::Kind::Unconfigured;
}

} // namespace

bool TlsNameUrl(std::string_view name, std::string &url)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxHostName || name.front() == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    url.assign("https://");
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (!IsNameByte(c))
            return false;
        url += c;
    }
    url += '/';
    return true;
}

HostVerdict JudgeTargetAndTlsName(std::string_view target, std::string_view name,
                                  const std::function<HostVerdict(std::string_view)> &judge,
                                  std::string &nameUrl, std::string_view &decided)
{
    decided = target;
    HostVerdict verdict = judge(target);
    if (verdict.block || Unjudged(verdict))
        return verdict;
    if (!TlsNameUrl(name, nameUrl)) {
        HostVerdict invalid;
        invalid.block = true;
        invalid.record.dwVerdict = 1;
        invalid.reason = invalid.message = "invalid TLS name";
        invalid.policy = verdict.policy;
        PolicyEngines::NamePolicy(invalid);
        return invalid;
    }
    HostVerdict named = judge(nameUrl);
    if (!named.block && !Unjudged(named))
        return verdict;
    decided = nameUrl;
    const std::string_view host =
        std::string_view(nameUrl).substr(8, nameUrl.size() - 9); // between "https://" and "/"
    named.message = "TLS name " + std::string(host) + ": " + named.message;
    return named;
}

bool FormatNamesTlsName(const RequestFormat &format)
{
    for (const auto &word : format.words()) {
        for (const auto &piece : word) {
            if (piece.code && piece.field == RequestField::Sni)
                return true;
        }
    }
    return false;
}

void BlockUnjudged(HostVerdict &verdict)
{
    if (!Unjudged(verdict))
        return;
    verdict.kind = HostVerdict::Kind::Judged;
    verdict.code = ZYPE_OK;
    verdict.record = ZypeURLFilterOutput{};
    verdict.record.dwVerdict = 1;
    verdict.block = true;
    verdict.reason = kFilterUnavailable;
    verdict.message = std::string(kFilterUnavailable) + ": " + verdict.message;
}
