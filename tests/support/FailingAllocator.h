// A replacement of the global operator new that fails one chosen allocation of
// the calling thread. A test program that links FailingAllocator.cpp has it for
// every allocation of the program.
#pragma once

namespace FailingAllocator {

// The allocation after the next n ones of this thread fails (0: the next one).
void FailAfter(long n);
// No allocation fails any more.
void Never();
// Whether an allocation failed since the last FailAfter.
bool Failed();

} // namespace FailingAllocator
