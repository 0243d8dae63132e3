// The rows of tests/data/tails.tsv (built in as TailTable.inc): the one
// configuration its "=" lines give (whitelist, blacklist, exempted
// extensions), and each URL with its verdict and a note. URLs are written as
// printf %b reads them (UnescapeTableText).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DisguiseTable.h"

struct TailRow {
    std::string url;
    bool blocked;
    std::string note;
};

struct TailTable {
    std::vector<std::string> whitelist;
    std::vector<std::string> blacklist;
    std::string exclude; // comma-separated
    std::vector<TailRow> rows;
};

// A line that does not have three or four fields is a row with an empty URL, which no
// test can take for a pass.
inline TailTable ReadTailTable()
{
    static constexpr std::string_view kText =
#include "TailTable.inc"
        ;
    TailTable table;
    size_t start = 0;
    while (start < kText.size()) {
        size_t end = kText.find('\n', start);
        if (end == std::string_view::npos)
            end = kText.size();
        const std::string_view line = kText.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string_view> fields;
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
            if (tab == std::string_view::npos)
                break;
            from = tab + 1;
        }
        if (line[0] == '=' && fields.size() == 2) {
            const std::string value(fields[1]);
            if (fields[0] == "=white")
                table.whitelist.push_back(value);
            else if (fields[0] == "=black")
                table.blacklist.push_back(value);
            else if (fields[0] == "=exclude")
                table.exclude += (table.exclude.empty() ? "" : ",") + value;
            continue;
        }
        TailRow row{};
        if (fields.size() == 3 || fields.size() == 4) { // the fourth is Squid's
            row.url = UnescapeTableText(fields[0]);
            row.blocked = fields[1] == "BLOCK";
            row.note = std::string(fields[2]);
        }
        table.rows.push_back(row);
    }
    return table;
}
