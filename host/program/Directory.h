// A directory as policies ask it: memberships from the cache while they
// last, else from the directory. When the directory cannot answer, a user
// whose membership is not cached cannot be judged; after a failure it is not
// asked again for retry-seconds (look-ups fail at once rather than each
// waiting out the time-out). stderr says once when it fails and once when it
// is back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DirectoryClient.h"
#include "DirectorySettings.h"
#include "Membership.h"

class Directory {
public:
    using Say = std::function<void(const std::string &)>;
    Directory(DirectorySettings settings, Say say);

    // The user's membership, or nullptr with the reason in `why` when it
    // cannot be learnt.
    const Membership *Of(std::string_view user, uint32_t nowMs, std::string &why);

    // Called at each failed look-up.
    void OnFailure(std::function<void()> failed) { m_failed = std::move(failed); }

    const DirectorySettings &Settings() const { return m_settings; }
    bool Down() const { return m_bDown; }
    uint64_t Failures() const { return m_nFailures; }

private:
    DirectorySettings m_settings;
    Say m_say;
    std::function<void()> m_failed;
    DirectoryClient m_client;
    MembershipCache m_cache;
    bool m_bDown = false;
    uint32_t m_dwFailedMs = 0;
    std::string m_strReason;
    uint64_t m_nFailures = 0;
};
