// The call journal of the stand-in: one line per call, appended to a file.
#pragma once

#include <string>

namespace Zidarir {

// Appends the line (and a line end) to the file; no-op for an empty path.
// Safe to call from several threads at once.
void AppendJournal(const std::string &path, const std::string &line);

// Quotes a text for a journal line; bytes outside 0x20..0x7E appear as \xNN.
std::string Quoted(const std::string &text);

} // namespace Zidarir
