// Steers the stand-in rating library of the test folder: writes its control
// file (named after the test, handed over as szZyufeInitArg1) and reads its
// call journal back.
#pragma once

#include <string>
#include <vector>

class StandInControl {
public:
    // Files "rating_test.<name>.ini" and ".journal" beside the test program;
    // both are removed now and when the object goes.
    explicit StandInControl(const std::string &name);
    ~StandInControl();
    StandInControl(const StandInControl &) = delete;
    StandInControl &operator=(const StandInControl &) = delete;

    // The control file name, for szZyufeInitArg1.
    const std::string &ControlName() const { return m_strControlName; }

    // Writes the control file: the [Engine] section with the journal and the
    // given lines, then the rest (rating sections).
    void Write(const std::string &engineLines, const std::string &ratingSections = "") const;

    // Journal lines, and a call-by-call summary of them: the call name,
    // "setOption N" for options.
    std::vector<std::string> Journal() const;
    std::vector<std::string> Calls() const;
    // The journal line of the last call whose summary is given; empty when none.
    std::string LastLine(const std::string &call) const;
    void ClearJournal() const;

    // The test program's folder (where the stand-in lives).
    static std::string Folder();

private:
    std::string m_strControlName;
    std::string m_strControlPath;
    std::string m_strJournalName;
    std::string m_strJournalPath;
};
