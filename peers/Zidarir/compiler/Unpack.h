// Unpacks a .tar.gz (or plain .tar) for zype-ratings update into a private
// folder that no member can leave: every member is checked before anything is
// written, and the archive is refused whole when one is not a regular file,
// a folder, or a link that stays inside (an absolute name, a ".." part, a
// device, a FIFO, a link or hard link that points out).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Zidarir {

// folder: an absolute path with no link in it. False with why; the folder
// may then hold part of the archive (the caller removes it). maxBytes bounds
// the unpacked size.
bool Unpack(const std::string &archive, const std::string &folder, uint64_t maxBytes,
            std::string &why);

// Whether a member name (or a link's target, taken from the member's own
// folder) stays inside the folder: not empty, not absolute, no ".." that
// climbs above the top. Shared with the tests' view of hostile archives.
bool StaysInside(const std::string &name, const std::string &from = std::string());

} // namespace Zidarir
