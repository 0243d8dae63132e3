// Standard input read in large blocks and cut into lines, and standard output
// gathered and written when no further input is already waiting, so that a
// pipe full of requests is answered in batches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LineInput {
public:
    static constexpr size_t kMaxLine = 64 * 1024;

    enum class Event {
        Line,        // `line` holds one line without its "\n" (and "\r")
        TooLong,     // a line longer than kMaxLine; `line` holds its start, the rest is skipped
        End,         // end of input
        Interrupted, // a signal arrived while waiting
        Failed,      // a read error (Error())
    };

    explicit LineInput(size_t maxLine = kMaxLine) : m_nMaxLine(maxLine) {}

    // The string_view stays valid until the next call.
    Event Next(std::string_view &line);
    // Whether Next can answer without reading.
    bool HasBufferedLine() const;
    uint32_t Error() const { return m_dwError; }

private:
    size_t m_nMaxLine;
    std::string m_buffer;
    size_t m_nStart = 0; // first byte not yet handed out
    size_t m_nScan = 0;  // bytes from m_nStart already searched for "\n"
    bool m_bSkipping = false;
    bool m_bEnd = false;
    std::string m_strPrefix;
    uint32_t m_dwError = 0;
    // The next "\n" after m_nStart + m_nScan, once HasBufferedLine found it;
    // null when not looked for (every change of the buffer goes through Next).
    mutable const void *m_pNewline = nullptr;
};

class LineOutput {
public:
    static constexpr size_t kWriteBlock = 64 * 1024;

    void Write(std::string_view text);
    // Lets `append` add its text to what is gathered, without a string of its own.
    template <class Append>
    void WriteWith(Append &&append)
    {
        append(m_buffer);
        if (m_buffer.size() >= kWriteBlock)
            Flush();
    }
    // Writes what is gathered; false (and Failed()) when standard output refuses it.
    bool Flush();
    // Flushes unless further input is already waiting.
    bool FlushWhenIdle(const LineInput &input);
    bool Failed() const { return m_bFailed; }
    uint32_t Error() const { return m_dwError; }

private:
    std::string m_buffer;
    bool m_bFailed = false;
    uint32_t m_dwError = 0;
};
