// The engine's lock abstraction and its critical-section implementation.
#pragma once

#include "ZyCommon/Synchronize.h"

// Abstract lock: callers hold locks through this interface so that the lock
// can be exchanged without touching them.
class ZypxSyncObject {
public:
    virtual ~ZypxSyncObject() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Recursive for the owning thread, as a Windows critical section is.
class CZyCriticalSection : public ZypxSyncObject {
public:
    CZyCriticalSection() = default;
    CZyCriticalSection(const CZyCriticalSection &) = delete;
    CZyCriticalSection &operator=(const CZyCriticalSection &) = delete;

    void Lock() override { m_cs.Lock(); }
    void Unlock() override { m_cs.Unlock(); }

private:
    ZyCommon::Synchronize::CriticalSection m_cs;
};

// Scope guard over the abstract interface.
class CZySyncLock {
public:
    explicit CZySyncLock(ZypxSyncObject &lock) : m_lock(lock) { m_lock.Lock(); }
    ~CZySyncLock() { m_lock.Unlock(); }
    CZySyncLock(const CZySyncLock &) = delete;
    CZySyncLock &operator=(const CZySyncLock &) = delete;

private:
    ZypxSyncObject &m_lock;
};
