#include "config/Csv.h"

namespace {

// End of the field that starts at `start`: the first comma outside quotes, or
// the end of the text.
size_t FindFieldEnd(std::string_view text, size_t start)
{
    bool inQuotes = false;
    size_t pos = start;
    for (; pos < text.size(); ++pos) {
        if (text[pos] == '"') {
            inQuotes = !inQuotes;
        } else if (text[pos] == ',' && !inQuotes) {
            break;
        }
    }
    return pos;
}

// Drops every quote, except that a doubled quote leaves one.
std::string Unquote(std::string_view field)
{
    std::string item;
    item.reserve(field.size());
    for (size_t pos = 0; pos < field.size(); ++pos) {
        if (field[pos] != '"') {
            item.push_back(field[pos]);
        } else if (pos + 1 < field.size() && field[pos + 1] == '"') {
            item.push_back('"');
            ++pos;
        }
    }
    return item;
}

std::string Quote(const std::string &item)
{
    std::string quoted;
    quoted.reserve(item.size() + 2);
    for (char c : item) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    if (item.find(',') != std::string::npos) {
        quoted.insert(quoted.begin(), '"');
        quoted.push_back('"');
    }
    return quoted;
}

} // namespace

CCsv::CCsv() = default;

CCsv::~CCsv() = default;

void CCsv::Split(std::string_view text)
{
    m_lstItems.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = FindFieldEnd(text, start);
        m_lstItems.push_back(Unquote(text.substr(start, end - start)));
        if (end == text.size()) {
            return;
        }
        start = end + 1;
        if (start == text.size()) {
            // A comma as the last byte leaves one empty item after it.
            m_lstItems.emplace_back();
        }
    }
}

std::string CCsv::ToString() const
{
    std::string text;
    for (auto it = m_lstItems.begin(); it != m_lstItems.end(); ++it) {
        if (it != m_lstItems.begin()) {
            text.push_back(',');
        }
        text += Quote(*it);
    }
    return text;
}
