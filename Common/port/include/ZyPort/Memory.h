// Checks of memory that a caller hands over.
#pragma once

#include <cstddef>

namespace ZyPort {

// Whether text can be read as a string up to its terminating NUL or up to
// maxBytes bytes, whichever comes first. Windows asks the system's
// string-pointer check; POSIX has no such check and tells only a null pointer,
// which passes with maxBytes 0 alone.
bool IsReadableText(const void *text, size_t maxBytes);

} // namespace ZyPort
