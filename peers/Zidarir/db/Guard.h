// Scope guard over the OS layer's recursive lock.
#pragma once

#include "ZyPort/Sync.h"

namespace Zidarir {

class Guard {
public:
    explicit Guard(ZyPort::RecursiveLock &lock) : m_lock(lock) { m_lock.Enter(); }
    ~Guard() { m_lock.Leave(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    ZyPort::RecursiveLock &m_lock;
};

} // namespace Zidarir
