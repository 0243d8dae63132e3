// Recursive lock (a Windows critical section), an auto-reset event and a memory barrier on all
// threads.
#pragma once

#include <cstdint>

namespace ZyPort {

// Recursive for the owning thread: each Enter needs its Leave. Not copyable.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock &) = delete;
    RecursiveLock &operator=(const RecursiveLock &) = delete;

    void Enter();
    // Enters only when no other thread holds it.
    bool TryEnter();
    void Leave();
    // In a child process after fork: true when the lock was free, and it is
    // then left free; false when a thread of the parent (which does not exist
    // here) held it, and it is made afresh, free.
    bool RenewInChild();

private:
    alignas(16) unsigned char m_storage[64];
};

// Holds a RecursiveLock for its scope; with IfFree only when no other thread
// held it.
class ScopedLock {
public:
    enum class Mode { Wait, IfFree };
    explicit ScopedLock(RecursiveLock &lock, Mode mode = Mode::Wait)
        : m_lock(lock), m_bHeld(mode == Mode::Wait ? (lock.Enter(), true) : lock.TryEnter())
    {}
    ~ScopedLock()
    {
        if (m_bHeld)
            m_lock.Leave();
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    bool Held() const { return m_bHeld; }

private:
    RecursiveLock &m_lock;
    const bool m_bHeld;
};

// Unnamed auto-reset event, created not signalled.
class Event {
public:
    enum class WaitResult { Signaled, Timeout, Failed };
    // Wait without a time limit (the Windows INFINITE).
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    Event();
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    // False when the system could not create the event.
    bool IsValid() const;
    // Signals; one waiter (present or the next one) is released and the event resets.
    void Set();
    WaitResult Wait(uint32_t milliseconds);

private:
    void *m_impl;
};

void SleepMs(uint32_t milliseconds);

// A memory barrier on every thread of the process at once (Windows:
// FlushProcessWriteBuffers; Linux: membarrier). A path taken millions of
// times a second may then order a store before a load with no fence of its
// own, against a rare path that calls ProcessBarrier between its own store
// and load: each thread's store is seen there, or that thread sees the rare
// path's store. PrepareProcessBarrier says whether the system offers it
// (registering the process where that is needed); ProcessBarrier is false
// when it could not be done (only ever after PrepareProcessBarrier was true).
bool PrepareProcessBarrier();
bool ProcessBarrier();

} // namespace ZyPort
