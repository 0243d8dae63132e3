// One TXT question to the rating service and the checks its answer must pass:
// its id and question are those of the query, its response code is an answer,
// and its records hold together (read by the system's own message parser).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RemoteSettings.h"
#include "ZoneNames.h"

namespace Zidarir {

// What the service said about one name.
struct NameAnswer {
    bool listed = false;        // a TXT answer for the name
    ZoneAnswer answer;          // when listed
    uint32_t ttl = 0;           // seconds the answer may be kept
    bool authoritative = false; // the AA bit: the zone's own server answered
};

// The wire form of a TXT query for name (dotted, no final dot, plain labels)
// with the id, recursion desired and an EDNS size of 1232 bytes; empty when the
// name cannot be asked.
std::vector<uint8_t> BuildQuery(const std::string &name, uint16_t id);

enum class AnswerCheck {
    Good,      // out is filled
    Foreign,   // not the answer to this query: ignored
    Truncated, // TC set: ask again over TCP
    Failed,    // SERVFAIL, REFUSED or another code that answers nothing
    Malformed, // claims to answer this query but does not hold together
};
AnswerCheck CheckAnswer(const std::vector<uint8_t> &query, const std::string &name,
                        const uint8_t *answer, size_t size, NameAnswer &out);

// One question of AskNames: the name, and what came back (status as AskName's).
struct NameQuestion {
    std::string name;
    NameAnswer answer;
    int32_t status = 0;
    std::string why;
};

// Asks the service for every name at once within settings.timeoutMs. Plain
// DNS (protocol 3): every query goes out on one socket before any answer is
// waited for, each answer is matched to its query by id and question, the
// unanswered ones are sent again at each of the tries, and a truncated answer
// is asked again over TCP. DNS over HTTPS (protocol 1): one after another.
// Each status is 1 with the answer filled, else a failure status of
// RemoteSettings.h with the reason in why (never the proxy password).
void AskNames(const RemoteSettings &settings, std::vector<NameQuestion> &questions);

} // namespace Zidarir
