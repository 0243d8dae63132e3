// When a file that zype-host serves from has changed: its stamp is looked at
// no more than once a second, and a change counts once the new stamp has held
// still from one look to the next, so a writer still at work is not caught
// half-way.
#pragma once

#include <cstdint>

class SettledStamp {
public:
    static constexpr uint32_t kLookIntervalMs = 1000;

    // Whether a look is due at nowMs: the first call, or a second after the
    // last look. A due look counts as taken.
    bool LookDue(uint32_t nowMs)
    {
        if (m_bLooked && nowMs - m_dwLastLookMs < kLookIntervalMs)
            return false;
        m_bLooked = true;
        m_dwLastLookMs = nowMs;
        return true;
    }
    // The stamp seen at a look: true when it differs from the one in force and
    // is the one seen at the look before (it is then in force).
    bool Changed(uint64_t stamp)
    {
        const bool settled = stamp != m_qwStamp && stamp == m_qwSettling;
        if (settled)
            m_qwStamp = stamp;
        m_qwSettling = stamp;
        return settled;
    }
    // The stamp of what was read; 0 makes the next settled stamp a change.
    void Take(uint64_t stamp) { m_qwStamp = stamp; }
    // The stamp at the start, in force and seen.
    void Start(uint64_t stamp) { m_qwStamp = m_qwSettling = stamp; }

private:
    uint64_t m_qwStamp = 0;    // the stamp of what serves
    uint64_t m_qwSettling = 0; // the stamp seen at the last look
    uint32_t m_dwLastLookMs = 0;
    bool m_bLooked = false;
};
