/*
 * Derives the control and journal paths from the test's name, deletes both files at either end of
 * the object's life, and turns journal lines into short call summaries. Nothing read is kept:
 * Calls and LastLine go through Journal, which opens the file anew, so their results reflect what
 * it holds at that moment.
 */
#include "StandInControl.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ZyPort/Module.h"

std::string StandInControl::Folder()
{
    uint32_t error = 0;
    return ZyPort::SplitDriveAndFolder(ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error));
}

// The paths are built from the names, so in the class each name must stay declared before its
// path: members are initialised in declaration order.
StandInControl::StandInControl(const std::string &name)
    : m_strControlName("rating_test." + name + ".ini"),
      m_strControlPath(Folder() + m_strControlName),
      m_strJournalName("rating_test." + name + ".journal"),
      m_strJournalPath(Folder() + m_strJournalName)
{
    // Clears what an interrupted run may have left; the result is ignored because a missing file
    // is the normal case.
    std::remove(m_strControlPath.c_str());
    std::remove(m_strJournalPath.c_str());
}

StandInControl::~StandInControl()
{
    std::remove(m_strControlPath.c_str());
    std::remove(m_strJournalPath.c_str());
}

void StandInControl::Write(const std::string &engineLines, const std::string &ratingSections) const
{
    std::ofstream file(m_strControlPath, std::ios::binary | std::ios::trunc);
    file << "[Engine]\nJournal=" << m_strJournalName << "\n"
         << engineLines << "\n"
         << ratingSections << "\n";
}

std::vector<std::string> StandInControl::Journal() const
{
    std::vector<std::string> lines;
    // A journal not written yet fails to open, the loop ends at once, and the result is empty.
    std::ifstream file(m_strJournalPath, std::ios::binary);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

namespace {

std::string Summary(const std::string &line)
{
    std::istringstream words(line);
    std::string call;
    words >> call;
    if (call == "setOption") {
        std::string id;
        words >> id; // "id=N"
        // "id=5" gives "setOption 5". Without a '=' find returns npos, npos + 1 wraps to 0, and
        // the whole word is kept.
        call += " " + id.substr(id.find('=') + 1);
    }
    return call;
}

} // namespace

std::vector<std::string> StandInControl::Calls() const
{
    std::vector<std::string> calls;
    for (const std::string &line : Journal())
        calls.push_back(Summary(line));
    return calls;
}

std::string StandInControl::LastLine(const std::string &call) const
{
    std::string found;
    for (const std::string &line : Journal()) {
        if (Summary(line) == call)
            found = line;
    }
    return found;
}

void StandInControl::ClearJournal() const { std::remove(m_strJournalPath.c_str()); }
