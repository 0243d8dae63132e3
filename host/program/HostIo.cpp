/*
 * Cuts standard input into lines and gathers standard output into large writes. LineInput::Next
 * hands out lines from m_buffer and reads another block only when no complete answer is there;
 * m_nStart and m_nScan mark what is used and what is already searched. LineOutput::FlushWhenIdle
 * asks the input whether more work is waiting and holds the answers back while it is.
 */
#include "HostIo.h"

#include <cstring>

#include "ZyPort/Stdio.h"

namespace {

constexpr size_t kReadBlock = 64 * 1024;

std::string_view WithoutReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

bool LineInput::HasBufferedLine() const
{
    // The position found is kept for Next, which then need not search the same bytes again.
    if (m_pNewline == nullptr)
        m_pNewline = std::memchr(m_buffer.data() + m_nStart + m_nScan, '\n',
                                 m_buffer.size() - m_nStart - m_nScan);
    return m_pNewline != nullptr || m_buffer.size() - m_nStart > m_nMaxLine || m_bEnd;
}

LineInput::Event LineInput::Next(std::string_view &line)
{
    for (;;) {
        const char *base = m_buffer.data() + m_nStart;
        const size_t pending = m_buffer.size() - m_nStart;
        const void *newline = m_pNewline != nullptr
                                  ? m_pNewline
                                  : std::memchr(base + m_nScan, '\n', pending - m_nScan);
        m_pNewline = nullptr;
        if (newline != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char *>(newline) - base);
            m_nStart += length + 1;
            m_nScan = 0;
            // This newline ends a line already reported as TooLong, so its tail is dropped and the
            // search goes on.
            if (m_bSkipping) {
                m_bSkipping = false;
                continue;
            }
            // The length still counts a "\r", so with a limit of 65536 a line of 65536 bytes plus
            // "\r\n" is refused.
            if (length > m_nMaxLine) {
                // The whole line arrived at once: refused all the same.
                m_strPrefix.assign(base, length < 256 ? length : 256);
                line = m_strPrefix;
                return Event::TooLong;
            }
            line = WithoutReturn(std::string_view(base, length));
            return Event::Line;
        }
        // Only bytes added by the next read need searching, so a long line arriving in pieces is
        // not scanned from its start each time.
        m_nScan = pending;
        if (m_bSkipping) {
            m_nStart = m_buffer.size();
            m_nScan = 0;
        } else if (pending > m_nMaxLine) {
            m_strPrefix.assign(base, pending < 256 ? pending : 256);
            m_bSkipping = true;
            m_nStart = m_buffer.size();
            m_nScan = 0;
            line = m_strPrefix;
            return Event::TooLong;
        }
        if (m_bEnd) {
            // A last line without a newline is still a line; the call after it returns End.
            if (m_nStart < m_buffer.size() && !m_bSkipping) {
                line = WithoutReturn(std::string_view(base, pending));
                m_nStart = m_buffer.size();
                m_nScan = 0;
                return Event::Line;
            }
            return Event::End;
        }
        // Used bytes are dropped only before a read. This moves the buffer's contents, which is
        // why a returned view lasts only until the next call.
        if (m_nStart > 0) {
            m_buffer.erase(0, m_nStart);
            m_nStart = 0;
        }
        const size_t used = m_buffer.size();
        m_buffer.resize(used + kReadBlock);
        size_t got = 0;
        const ZyPort::ReadStatus status =
            ZyPort::ReadStdin(m_buffer.data() + used, kReadBlock, &got, &m_dwError);
        // Cut back to the bytes received before any return, so an interrupted or failed read
        // leaves no filler to be taken for input.
        m_buffer.resize(used + got);
        switch (status) {
        case ZyPort::ReadStatus::Data:
            break;
        case ZyPort::ReadStatus::End:
            m_bEnd = true;
            break;
        case ZyPort::ReadStatus::Interrupted:
            return Event::Interrupted;
        case ZyPort::ReadStatus::Failed:
            return Event::Failed;
        }
    }
}

void LineOutput::Write(std::string_view text)
{
    m_buffer.append(text);
    if (m_buffer.size() >= kWriteBlock)
        Flush();
}

bool LineOutput::Flush()
{
    if (m_bFailed)
        return false;
    if (!m_buffer.empty() && !ZyPort::WriteStdout(m_buffer.data(), m_buffer.size(), &m_dwError))
        m_bFailed = true;
    m_buffer.clear();
    return !m_bFailed;
}

bool LineOutput::FlushWhenIdle(const LineInput &input)
{
    // At end of input HasBufferedLine is true, so nothing is written here and the last answers
    // need a Flush of their own.
    if (m_buffer.empty() || input.HasBufferedLine() || ZyPort::StdinReady())
        return !m_bFailed;
    return Flush();
}
