// Splits a written log line into its parts.
#pragma once

#include <regex>
#include <string>

// The texts are filled only when bMatched is true, otherwise they all stay empty.
struct LogLineParts {
    bool bMatched = false;
    std::string strProcess, strThread, strTag, strLogger, strMessage, strSource, strLine;
};

inline LogLineParts SplitLogLine(const std::string &line)
{
    // time, process:thread, tag, <logger>, message, " - ", source(line)
    static const std::regex layout(R"(^\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3} )"
                                   R"(([0-9a-f]{4,}):([0-9a-f]{4,}) (.{3}) <([^>]*)> )"
                                   R"((.*) - ([^ ]*)\((\d+)\)$)");
    std::smatch match;
    LogLineParts parts;
    // The whole line must fit. The message takes as much as it can, so its own " - " stays in it:
    // "a - b - X.cpp(7)" ends as message "a - b", source "X.cpp" and line "7".
    if (!std::regex_match(line, match, layout)) {
        return parts;
    }
    parts.bMatched = true;
    parts.strProcess = match[1];
    parts.strThread = match[2];
    parts.strTag = match[3];
    parts.strLogger = match[4];
    parts.strMessage = match[5];
    parts.strSource = match[6];
    parts.strLine = match[7];
    return parts;
}
