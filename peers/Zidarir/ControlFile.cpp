#include "ControlFile.h"

#include "ZyPort/FileText.h"

namespace Zidarir {

ControlRead ReadControlFile(const std::string &path, std::string &text, std::string &reason)
{
    text.clear();
    if (!ZyPort::PathExists(path))
        return ControlRead::Missing;
    // Same size and stamp before and after the read, as many bytes as the
    // size says.
    if (!ZyPort::ReadTextFile(path, kMaxControlFileBytes, text, reason)) {
        text.clear();
        return ControlRead::NotWhole;
    }
    // Every writer ends the last line: a file without that end is one caught
    // half-written (an empty one too: "cp" and editors truncate first). A
    // file removed drops the settings; one emptied keeps them.
    if (text.empty() || text.back() != '\n') {
        reason = text.empty() ? "is empty" : "does not end with a line end";
        text.clear();
        return ControlRead::NotWhole;
    }
    return ControlRead::Whole;
}

} // namespace Zidarir
