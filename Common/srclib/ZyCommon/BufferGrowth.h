// Text buffers of the support library (INI reading, string formatting) start at
// this size and grow by this step while the text does not fit.
#pragma once

#include <cstddef>

namespace ZyCommon {

inline constexpr size_t kTextBufferStart = 256;
inline constexpr size_t kTextBufferStep = 256;

} // namespace ZyCommon
