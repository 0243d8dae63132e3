// Recursive lock (a recursive pthread mutex) and an auto-reset event.
#include "ZyPort/Sync.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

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

void RecursiveLock::Leave() { pthread_mutex_unlock(AsMutex(m_storage)); }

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

} // namespace ZyPort
