// Lock interface, its critical-section implementation and a scope guard.
#pragma once

#include "ZyPort/Sync.h"

namespace ZyCommon::Synchronize {

class Base {
public:
    virtual ~Base() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Recursive for the owning thread, like a Windows critical section.
class CriticalSection : public Base {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;

    void Lock() override { m_lock.Enter(); }
    void Unlock() override { m_lock.Leave(); }
    // See ZyPort::RecursiveLock::RenewInChild.
    bool RenewInChild() { return m_lock.RenewInChild(); }

private:
    ZyPort::RecursiveLock m_lock;
};

// Locks on construction, unlocks on destruction.
class SingleLock {
public:
    explicit SingleLock(Base *lock) : m_pLock(lock) { m_pLock->Lock(); }
    ~SingleLock() { m_pLock->Unlock(); }
    SingleLock(const SingleLock &) = delete;
    SingleLock &operator=(const SingleLock &) = delete;

private:
    Base *m_pLock;
};

} // namespace ZyCommon::Synchronize
