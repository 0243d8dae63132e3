// Replaces the global operator new and delete of the program.
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

// Lets a test make one chosen allocation of its own thread fail. FailAfter sets the countdown, the
// operators new pass through Allocate, and Failed tells whether the failure took place. Blocks
// come from malloc, so every operator delete here uses free.
thread_local long t_allocationsUntilFailure = -1; // -1: never fail
thread_local bool t_failed = false;

void *Allocate(std::size_t size)
{
    // After FailAfter(2) two allocations succeed and the third fails; the countdown then stands at
    // -1, so later ones succeed again.
    if (t_allocationsUntilFailure >= 0 && t_allocationsUntilFailure-- == 0) {
        t_failed = true;
        return nullptr;
    }
    // malloc(0) may return null, which would pass for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void *operator new(std::size_t size)
{
    if (void *block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) { return operator new(size); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }

void operator delete(void *block) noexcept { std::free(block); }

void operator delete[](void *block) noexcept { std::free(block); }

void operator delete(void *block, std::size_t) noexcept { std::free(block); }

void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }

void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

namespace FailingAllocator {

void FailAfter(long n)
{
    t_failed = false;
    t_allocationsUntilFailure = n;
}

void Never() { t_allocationsUntilFailure = -1; }

bool Failed() { return t_failed; }

} // namespace FailingAllocator
