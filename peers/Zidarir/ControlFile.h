// Reading the control file whole. A file caught while it is written (cut
// before its last line end, changed while it was read, unreadable) is no
// text: the settings read before stay in force.
#pragma once

#include <string>

namespace Zidarir {

enum class ControlRead {
    Missing, // no file: text is empty, and the settings are the built-in ones
    Whole,   // text holds the whole file
    NotWhole // reason says why; text is empty
};

// The longest control file read.
inline constexpr size_t kMaxControlFileBytes = 16u << 20;

ControlRead ReadControlFile(const std::string &path, std::string &text, std::string &reason);

} // namespace Zidarir
