// Recursive lock (a recursive pthread mutex), an auto-reset event and the process-wide barrier.
#include "ZyPort/Sync.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <linux/membarrier.h>
#endif

namespace ZyPort {

namespace {

pthread_mutex_t *AsMutex(unsigned char *storage)
{
    return reinterpret_cast<pthread_mutex_t *>(storage);
}

} // namespace

RecursiveLock::RecursiveLock()
{
    static_assert(sizeof(pthread_mutex_t) <= sizeof(m_storage), "lock storage too small");
    static_assert(alignof(pthread_mutex_t) <= 16, "lock storage misaligned");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (m_storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

RecursiveLock::~RecursiveLock() { pthread_mutex_destroy(AsMutex(m_storage)); }

void RecursiveLock::Enter() { pthread_mutex_lock(AsMutex(m_storage)); }

bool RecursiveLock::TryEnter() { return pthread_mutex_trylock(AsMutex(m_storage)) == 0; }

void RecursiveLock::Leave() { pthread_mutex_unlock(AsMutex(m_storage)); }

bool RecursiveLock::RenewInChild()
{
    if (pthread_mutex_trylock(AsMutex(m_storage)) == 0) {
        pthread_mutex_unlock(AsMutex(m_storage));
        return true;
    }
    // Its owner does not exist in this process: no one will ever leave it.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (m_storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
    return false;
}

// The event: a flag guarded by a mutex; a successful wait consumes the signal.
struct EventState {
    std::mutex mutex;
    std::condition_variable signaled;
    bool isSet = false;
};

Event::Event() : m_impl(new (std::nothrow) EventState) {}

Event::~Event() { delete static_cast<EventState *>(m_impl); }

bool Event::IsValid() const { return m_impl != nullptr; }

void Event::Set()
{
    auto *state = static_cast<EventState *>(m_impl);
    if (state == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->isSet = true;
    }
    state->signaled.notify_one();
}

Event::WaitResult Event::Wait(uint32_t milliseconds)
{
    auto *state = static_cast<EventState *>(m_impl);
    if (state == nullptr) {
        return WaitResult::Failed;
    }
    std::unique_lock<std::mutex> guard(state->mutex);
    const auto isSet = [state] { return state->isSet; };
    if (milliseconds == kInfinite) {
        state->signaled.wait(guard, isSet);
    } else if (!state->signaled.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet)) {
        return WaitResult::Timeout;
    }
    state->isSet = false;
    return WaitResult::Signaled;
}

void SleepMs(uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

namespace {

#if defined(__linux__)
long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Asked once per process: the registration holds for the process's life.
bool RegisterExpedited()
{
    const long offered = Membarrier(MEMBARRIER_CMD_QUERY);
    return offered > 0 && (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}
#endif

} // namespace

bool PrepareProcessBarrier()
{
#if defined(__linux__)
    static const bool registered = RegisterExpedited();
    return registered;
#else
    return false;
#endif
}

bool ProcessBarrier()
{
#if defined(__linux__)
    return PrepareProcessBarrier() && Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
#else
    return false;
#endif
}

} // namespace ZyPort
