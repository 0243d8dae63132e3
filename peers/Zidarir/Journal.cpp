/*
 * Appends journal lines to a file under one shared lock, and quotes text so that control
 * characters in it cannot split a line.
 */
#include "Journal.h"

#include <cstdio>
#include <fstream>

#include "Guard.h"

namespace Zidarir {

namespace {

ZyPort::RecursiveLock &JournalLock()
{
    static ZyPort::RecursiveLock lock;
    return lock;
}

} // namespace

void AppendJournal(const std::string &path, const std::string &line)
{
    if (path.empty())
        return;
    Guard guard(JournalLock());
    // Destroyed before the guard, so the file is flushed and closed while the lock is still held.
    std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
    file << line << '\n';
}

std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote becomes \x22 and a backslash \x5C.
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace Zidarir
