/*
 * Judges a pointer without reading memory: null passes only when maxBytes is 0.
 */
#include "ZyPort/Memory.h"

namespace ZyPort {

bool IsReadableText(const void *text, size_t maxBytes) { return text != nullptr || maxBytes == 0; }

} // namespace ZyPort
