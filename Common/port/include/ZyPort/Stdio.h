// Standard input and output as plain byte streams, for programs that a proxy
// drives through pipes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZyPort {

enum class ReadStatus {
    Data,        // *got bytes were read
    End,         // end of input
    Interrupted, // a signal arrived before any byte (see Signal.h)
    Failed,      // *error holds the system error
};

// Reads what is available, at most `size` bytes, waiting for at least one.
ReadStatus ReadStdin(char *buffer, size_t size, size_t *got, uint32_t *error);

// Whether a read of standard input would return at once (bytes or end of input
// are waiting). A disk file always reads at once.
bool StdinReady();

// Writes every byte; false with *error when the stream refuses them (a closed
// pipe, a full disk).
bool WriteStdout(const char *data, size_t size, uint32_t *error);

// Whether standard error is a terminal (progress is shown there only then).
bool StderrIsTerminal();

} // namespace ZyPort
