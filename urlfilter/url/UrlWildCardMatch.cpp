#include "url/UrlWildCardMatch.h"

#include <new>
#include <utility>

#include "url/MatchingUrlText.h"
#include "url/UrlUnescape.h"

CUrlWildCardMatch::CUrlWildCardMatch() = default;

CUrlWildCardMatch::~CUrlWildCardMatch() = default;

bool CUrlWildCardMatch::SetPattern(const char *pattern)
{
    return SetPattern(pattern == nullptr ? std::string_view() : std::string_view(pattern));
}

bool CUrlWildCardMatch::SetPattern(std::string_view pattern)
{
    try {
        CUrlWildCardMatch compiled;
        if (!pattern.empty()) {
            // The split comes first: a decoded '*' is a literal, not a wildcard.
            std::vector<std::string> pieces;
            size_t start = 0;
            while (start <= pattern.size()) {
                size_t star = pattern.find('*', start);
                if (star == std::string_view::npos)
                    star = pattern.size();
                if (star > start) {
                    std::string &piece = pieces.emplace_back();
                    AppendUrlUnescaped(piece, pattern.substr(start, star - start));
                    FoldAsciiCase(piece);
                }
                start = star + 1;
            }

            const bool starFirst = pattern.front() == '*';
            const bool starLast = pattern.back() == '*';
            auto first = pieces.begin();
            auto last = pieces.end();
            if (!starFirst && first != last) {
                compiled.m_strHead = std::move(*first++);
                compiled.m_bExact = first == last && !starLast;
            }
            if (!starLast && first != last)
                compiled.m_strTail = std::move(*--last);
            compiled.m_lstMiddle.assign(std::make_move_iterator(first),
                                        std::make_move_iterator(last));
        }
        *this = std::move(compiled);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool CUrlWildCardMatch::IsMatch(std::string_view text) const
{
    size_t position = 0;
    if (!m_strHead.empty()) {
        if (!text.starts_with(m_strHead))
            return false;
        if (m_bExact)
            return text.size() == m_strHead.size();
        position = m_strHead.size();
    }
    // The earliest occurrence of each piece leaves the most room for the rest,
    // so this greedy walk is exact for '*' as the only wildcard.
    for (const std::string &piece : m_lstMiddle) {
        position = text.find(piece, position);
        if (position == std::string_view::npos)
            return false;
        position += piece.size();
    }
    if (m_strTail.empty())
        return true;
    return text.size() - position >= m_strTail.size() && text.ends_with(m_strTail);
}
