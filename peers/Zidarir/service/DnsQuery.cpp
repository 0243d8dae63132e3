#include "DnsQuery.h"

#include <algorithm>
#include <cstring>

#include "ZyPort/DnsMessage.h"
#include "ZyPort/Http.h"
#include "ZyPort/Socket.h"
#include "ZyPort/System.h"

namespace Zidarir {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr uint16_t kEdnsSize = 1232;
constexpr uint8_t kRcodeNoError = 0;
constexpr uint8_t kRcodeNameError = 3;
// UDP tries within the time-out.
constexpr uint32_t kUdpTries = 3;

uint16_t Read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

char LowerByte(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// The question of the query: from the header's end to the type and class.
size_t QuestionSize(const std::vector<uint8_t> &query)
{
    size_t at = kHeaderSize;
    while (at < query.size() && query[at] != 0)
        at += query[at] + 1u;
    return at + 5 - kHeaderSize;
}

uint32_t Remaining(uint32_t deadline)
{
    const int32_t left = static_cast<int32_t>(deadline - ZyPort::TickCountMs());
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// The time an unlisted answer may be kept: the SOA record of the authority
// section, the lower of its own time and its negative-caching time.
uint32_t NegativeTtl(const std::vector<ZyPort::DnsRecord> &records)
{
    for (const ZyPort::DnsRecord &record : records)
        if (record.section == ZyPort::DnsSection::Authority && record.type == ZyPort::kDnsTypeSoa)
            return std::min(record.ttl, record.soaMinimum);
    return 0;
}

std::string HostForUrl(const std::string &server)
{
    return server.find(':') != std::string::npos ? "[" + server + "]" : server;
}

// The queries of questions[i] go out on one socket, again at each try for the
// ones not answered yet; each datagram is matched to its query. A question
// left with status 0 got a truncated answer (truncated[i]): ask it over TCP.
void AskUdp(const RemoteSettings &settings, std::vector<NameQuestion> &questions,
            const std::vector<std::vector<uint8_t>> &queries, uint32_t deadline,
            std::vector<uint8_t> &truncated)
{
    const size_t count = questions.size();
    // Status 0 while waiting; malformed[i] as in AskName: a reply with the
    // query's id and question that does not hold together ends no wait.
    std::vector<uint8_t> malformed(count, 0);
    size_t waiting = 0;
    for (size_t i = 0; i < count; ++i)
        if (questions[i].status == 0 && !truncated[i])
            ++waiting;
    const auto settle = [&](size_t i, int32_t status, const char *why) {
        questions[i].status = status;
        if (why != nullptr)
            questions[i].why = why;
        --waiting;
    };
    const auto failAll = [&](int32_t status, const std::string &why) {
        for (size_t i = 0; i < count; ++i)
            if (questions[i].status == 0 && !truncated[i]) {
                questions[i].status = status;
                questions[i].why = why;
            }
        waiting = 0;
    };
    ZyPort::DatagramSocket socket;
    std::string why;
    if (!socket.Connect(settings.server, settings.port, &why)) {
        failAll(kStatusUnreachable, why);
        return;
    }
    uint8_t buffer[4096];
    const uint32_t slice = std::max<uint32_t>(settings.timeoutMs / kUdpTries, 1);
    for (uint32_t attempt = 0; attempt < kUdpTries && waiting > 0 && Remaining(deadline) > 0;
         ++attempt) {
        for (size_t i = 0; i < count; ++i)
            if (questions[i].status == 0 && !truncated[i] &&
                !socket.Send(queries[i].data(), queries[i].size())) {
                failAll(kStatusUnreachable, "cannot send to " + settings.server);
                return;
            }
        const uint32_t waitUntil =
            attempt + 1 == kUdpTries ? deadline : ZyPort::TickCountMs() + slice;
        while (waiting > 0) {
            const uint32_t wait = std::min(Remaining(waitUntil), Remaining(deadline));
            if (wait == 0)
                break;
            const int got = socket.Receive(buffer, sizeof buffer, wait);
            if (got < 0) {
                failAll(kStatusUnreachable, "the server refused or cannot be reached");
                return;
            }
            if (got == 0)
                break;
            // Another query's answer, or a forgery: matched by none, dropped.
            for (size_t i = 0; i < count; ++i) {
                if (questions[i].status != 0 || truncated[i])
                    continue;
                NameQuestion &q = questions[i];
                const AnswerCheck check =
                    CheckAnswer(queries[i], q.name, buffer, static_cast<size_t>(got), q.answer);
                if (check == AnswerCheck::Foreign)
                    continue;
                if (check == AnswerCheck::Good) {
                    settle(i, 1, nullptr);
                } else if (check == AnswerCheck::Truncated) {
                    truncated[i] = 1;
                    --waiting;
                } else if (check == AnswerCheck::Failed) {
                    settle(i, kStatusUnreachable, "the server failed the query");
                } else {
                    malformed[i] = 1;
                }
                break;
            }
        }
    }
    const std::string timeout = "no answer within " + std::to_string(settings.timeoutMs) + " ms";
    for (size_t i = 0; i < count; ++i)
        if (questions[i].status == 0 && !truncated[i]) {
            questions[i].status = malformed[i] ? kStatusMalformed : kStatusTimeout;
            questions[i].why = malformed[i] ? "malformed answer" : timeout;
        }
}

int32_t FromCheck(AnswerCheck check, std::string &why)
{
    switch (check) {
    case AnswerCheck::Good:
        return 1;
    case AnswerCheck::Failed:
        why = "the server failed the query";
        return kStatusUnreachable;
    case AnswerCheck::Foreign:
        why = "an answer to another question";
        return kStatusMalformed;
    default:
        why = "malformed answer";
        return kStatusMalformed;
    }
}

int32_t AskTcp(const RemoteSettings &settings, const std::string &name,
               const std::vector<uint8_t> &query, uint32_t deadline, NameAnswer &out,
               std::string &why)
{
    ZyPort::StreamSocket stream;
    if (!stream.Connect(settings.server, settings.port, Remaining(deadline), &why))
        return Remaining(deadline) == 0 ? kStatusTimeout : kStatusUnreachable;
    std::vector<uint8_t> framed(2 + query.size());
    framed[0] = static_cast<uint8_t>(query.size() >> 8);
    framed[1] = static_cast<uint8_t>(query.size());
    std::memcpy(framed.data() + 2, query.data(), query.size());
    uint8_t length[2];
    if (!stream.SendAll(framed.data(), framed.size(), deadline) ||
        !stream.ReceiveAll(length, 2, deadline)) {
        why = "no answer over TCP within " + std::to_string(settings.timeoutMs) + " ms";
        return Remaining(deadline) == 0 ? kStatusTimeout : kStatusUnreachable;
    }
    std::vector<uint8_t> answer(Read16(length));
    if (answer.empty() || !stream.ReceiveAll(answer.data(), answer.size(), deadline)) {
        why = "cut answer over TCP";
        return Remaining(deadline) == 0 ? kStatusTimeout : kStatusMalformed;
    }
    const AnswerCheck check = CheckAnswer(query, name, answer.data(), answer.size(), out);
    return FromCheck(check == AnswerCheck::Truncated ? AnswerCheck::Malformed : check, why);
}

int32_t AskHttps(const RemoteSettings &settings, const std::string &name,
                 const std::vector<uint8_t> &query, NameAnswer &out, std::string &why)
{
    ZyPort::HttpPostRequest request;
    request.url = "https://" + HostForUrl(settings.server) + ":" + std::to_string(settings.port) +
                  settings.dohPath;
    request.contentType = "application/dns-message";
    request.body.assign(query.begin(), query.end());
    request.caFile = settings.caFile;
    request.timeoutMs = settings.timeoutMs;
    if (settings.useProxy) {
        request.proxy.host = settings.proxyServer;
        request.proxy.port = settings.proxyPort;
        request.proxy.user = settings.proxyUser;
        request.proxy.password = settings.proxyPassword;
    }
    ZyPort::HttpPostResult result;
    if (!ZyPort::HttpPost(request, result)) {
        why = "HTTPS: " + result.error;
        return kStatusUnreachable;
    }
    if (result.status != 200) {
        why = "HTTPS status " + std::to_string(result.status);
        return kStatusUnreachable;
    }
    if (result.contentType.rfind("application/dns-message", 0) != 0) {
        why = "HTTPS answer of type \"" + result.contentType + "\"";
        return kStatusMalformed;
    }
    const AnswerCheck check =
        CheckAnswer(query, name, reinterpret_cast<const uint8_t *>(result.body.data()),
                    result.body.size(), out);
    return FromCheck(check == AnswerCheck::Truncated ? AnswerCheck::Malformed : check, why);
}

} // namespace

std::vector<uint8_t> BuildQuery(const std::string &name, uint16_t id)
{
    std::vector<uint8_t> query = {static_cast<uint8_t>(id >> 8),
                                  static_cast<uint8_t>(id),
                                  0x01,
                                  0x00,
                                  0,
                                  1,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  1};
    if (name.empty() || name.size() > 253)
        return {};
    for (size_t start = 0; start <= name.size();) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        const size_t length = dot - start;
        if (length == 0 || length > 63)
            return {};
        query.push_back(static_cast<uint8_t>(length));
        query.insert(query.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                     name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    const uint8_t tail[] = {0,
                            0,
                            ZyPort::kDnsTypeTxt,
                            0,
                            1, // root, TXT, IN
                            0,
                            0,
                            41, // OPT for the root
                            kEdnsSize >> 8,
                            kEdnsSize & 0xFF,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};
    query.insert(query.end(), std::begin(tail), std::end(tail));
    return query;
}

AnswerCheck CheckAnswer(const std::vector<uint8_t> &query, const std::string &name,
                        const uint8_t *answer, size_t size, NameAnswer &out)
{
    out = NameAnswer();
    const size_t question = QuestionSize(query);
    if (size < kHeaderSize + question || answer[0] != query[0] || answer[1] != query[1] ||
        (answer[2] & 0x80) == 0 || (answer[2] & 0x78) != 0 || Read16(answer + 4) != 1)
        return AnswerCheck::Foreign;
    for (size_t i = 0; i < question; ++i)
        if (LowerByte(answer[kHeaderSize + i]) != LowerByte(query[kHeaderSize + i]))
            return AnswerCheck::Foreign;
    if ((answer[2] & 0x02) != 0)
        return AnswerCheck::Truncated;
    const uint8_t rcode = answer[3] & 0x0F;
    if (rcode != kRcodeNoError && rcode != kRcodeNameError)
        return AnswerCheck::Failed;
    std::vector<ZyPort::DnsRecord> records;
    if (!ZyPort::ReadDnsRecords(answer, size, records))
        return AnswerCheck::Malformed;
    out.authoritative = (answer[2] & 0x04) != 0;
    const ZyPort::DnsRecord *found = nullptr;
    for (const ZyPort::DnsRecord &record : records) {
        if (record.section != ZyPort::DnsSection::Answer || record.type != ZyPort::kDnsTypeTxt ||
            record.name != name)
            continue;
        if (found != nullptr || rcode != kRcodeNoError)
            return AnswerCheck::Malformed; // one answer a name, and none with NXDOMAIN
        found = &record;
    }
    if (found == nullptr) {
        out.ttl = NegativeTtl(records);
        return AnswerCheck::Good;
    }
    std::string text;
    for (const std::string &part : found->texts)
        text += part;
    if (!ParseAnswer(text, out.answer))
        return AnswerCheck::Malformed;
    out.listed = true;
    out.ttl = found->ttl;
    return AnswerCheck::Good;
}

void AskNames(const RemoteSettings &settings, std::vector<NameQuestion> &questions)
{
    const size_t count = questions.size();
    thread_local std::vector<std::vector<uint8_t>> queries;
    queries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        NameQuestion &q = questions[i];
        q.answer = NameAnswer();
        q.status = 0;
        q.why.clear();
        uint16_t id = 0;
        // Over HTTPS the id is 0, so that HTTP caches can share answers.
        if (settings.protocol != kProtocolHttps && !ZyPort::RandomBytes(&id, sizeof id)) {
            q.status = kStatusUnreachable;
            q.why = "no random id";
            continue;
        }
        queries[i] = BuildQuery(q.name, id);
        if (queries[i].empty()) {
            q.status = kStatusMalformed;
            q.why = "not a DNS name: " + q.name;
        }
    }
    if (settings.protocol == kProtocolHttps) {
        for (size_t i = 0; i < count; ++i)
            if (questions[i].status == 0)
                questions[i].status = AskHttps(settings, questions[i].name, queries[i],
                                               questions[i].answer, questions[i].why);
        return;
    }
    const uint32_t deadline = ZyPort::TickCountMs() + settings.timeoutMs;
    thread_local std::vector<uint8_t> truncated;
    truncated.assign(count, 0);
    AskUdp(settings, questions, queries, deadline, truncated);
    for (size_t i = 0; i < count; ++i)
        if (truncated[i])
            questions[i].status = AskTcp(settings, questions[i].name, queries[i], deadline,
                                         questions[i].answer, questions[i].why);
}

} // namespace Zidarir
