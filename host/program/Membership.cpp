#include "Membership.h"

#include <algorithm>

#include "DirectoryNames.h"
#include "ZyPort/AsciiCase.h"

bool Membership::In(const std::string &group) const
{
    const std::vector<std::string> &names = IsDnName(group) ? groupDns : groupCns;
    return std::find(names.begin(), names.end(), group) != names.end();
}

MembershipCache::MembershipCache(uint32_t foundMs, uint32_t missMs, size_t entries)
    : m_dwFoundMs(foundMs), m_dwMissMs(missMs), m_nEntries(std::max<size_t>(entries, 1))
{}

const Membership *MembershipCache::Find(std::string_view user, uint32_t nowMs)
{
    const std::string key = ZyPort::AsciiLowerCopy(std::string(user));
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    const Entry &entry = found->second;
    // Unsigned differences: right across the millisecond clock's wrap.
    const uint32_t life = entry.membership.found ? m_dwFoundMs : m_dwMissMs;
    if (static_cast<uint32_t>(nowMs - entry.takenMs) >= life) {
        Drop(key);
        return nullptr;
    }
    return &entry.membership;
}

const Membership &MembershipCache::Put(std::string_view user, Membership membership, uint32_t nowMs)
{
    const std::string key = ZyPort::AsciiLowerCopy(std::string(user));
    Drop(key);
    while (m_entries.size() >= m_nEntries)
        Drop(std::string(m_order.front()));
    m_order.push_back(key);
    Entry &entry = m_entries[key];
    entry.membership = std::move(membership);
    entry.takenMs = nowMs;
    entry.order = std::prev(m_order.end());
    return entry.membership;
}

void MembershipCache::Drop(const std::string &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    m_order.erase(found->second.order);
    m_entries.erase(found);
}
