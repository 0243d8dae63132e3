// The rows of tests/data/disguises.tsv (built in as DisguiseTable.inc): a URL,
// the one blacklist entry it is judged against, the verdict, its plain form
// ("=" the URL itself, "-" invalid) and a note. URL and plain form are written
// as printf %b reads them: \t, \r, \n, \\ and \0NNN stand for their bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DisguiseRow {
    std::string url;
    std::string entry;
    bool blocked;
    std::string plain; // the plain form itself (for "=": the URL); empty when invalid
    bool invalid;
    std::string note;
};

inline std::string UnescapeTableText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        if (next == 't') {
            out.push_back('\t');
        } else if (next == 'r') {
            out.push_back('\r');
        } else if (next == 'n') {
            out.push_back('\n');
        } else if (next == '0') {
            int value = 0;
            for (int digits = 0;
                 digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                 ++digits)
                value = value * 8 + (text[++i] - '0');
            out.push_back(static_cast<char>(value));
        } else {
            out.push_back(next);
        }
    }
    return out;
}

// Every row of the table; a line that does not have five fields is a row with
// an empty URL, which no test can take for a pass.
inline std::vector<DisguiseRow> DisguiseTable()
{
    static constexpr std::string_view kText =
#include "DisguiseTable.inc"
        ;
    std::vector<DisguiseRow> rows;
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
        DisguiseRow row{};
        if (fields.size() == 5) {
            row.url = UnescapeTableText(fields[0]);
            row.entry = std::string(fields[1]);
            row.blocked = fields[2] == "BLOCK";
            row.invalid = fields[3] == "-";
            row.plain = fields[3] == "=" ? row.url
                        : row.invalid    ? ""
                                         : UnescapeTableText(fields[3]);
            row.note = std::string(fields[4]);
        }
        rows.push_back(row);
    }
    return rows;
}
