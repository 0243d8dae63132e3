// What a directory says of one user: whether its user filter finds them, and
// the groups they are in, cached per user for a while (MembershipCache).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Membership {
    bool found = false;
    std::vector<std::string> groupDns; // NormalDn of each group
    std::vector<std::string> groupCns; // lower case

    // Whether a policy's group (a NormalDn, or a cn in lower case) is one of them.
    bool In(const std::string &group) const;
};

// Memberships by user name (ASCII case folded), each kept for its lifetime
// (one for users found, a shorter one for users not found) and at most
// `entries` of them: the oldest goes first when full.
class MembershipCache {
public:
    MembershipCache(uint32_t foundMs, uint32_t missMs, size_t entries);

    // The membership learnt less than its lifetime ago, or nullptr.
    const Membership *Find(std::string_view user, uint32_t nowMs);
    const Membership &Put(std::string_view user, Membership membership, uint32_t nowMs);
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        Membership membership;
        uint32_t takenMs = 0;
        std::list<std::string>::iterator order;
    };
    void Drop(const std::string &key);

    uint32_t m_dwFoundMs;
    uint32_t m_dwMissMs;
    size_t m_nEntries;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order; // oldest first
};
