// One compiled list pattern: '*' stands for any run of bytes (the empty run
// included); every other byte matches only itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CUrlWildCardMatch {
public:
    CUrlWildCardMatch();
    CUrlWildCardMatch(const CUrlWildCardMatch &) = default;
    CUrlWildCardMatch(CUrlWildCardMatch &&) noexcept = default;
    CUrlWildCardMatch &operator=(const CUrlWildCardMatch &) = default;
    CUrlWildCardMatch &operator=(CUrlWildCardMatch &&) noexcept = default;
    virtual ~CUrlWildCardMatch();

    // Compiles the pattern, replacing any earlier one: it is cut at every '*'
    // first, then each literal piece is percent-decoded and ASCII lower-cased
    // (so "%2A" is a literal '*'). A null or empty pattern matches every text.
    // False only when memory runs out; the object is then unchanged.
    bool SetPattern(const char *pattern);
    bool SetPattern(std::string_view pattern);

    // Whether the whole text matches; the text must already be decoded and
    // lower-cased. Allocates nothing.
    bool IsMatch(std::string_view text) const;

    // The compiled form: the text begins with the head, ends with the tail
    // and holds the middle pieces in order in between; exact means no '*'.
    const std::string &GetHead() const { return m_strHead; }
    const std::string &GetTail() const { return m_strTail; }
    const std::vector<std::string> &GetMiddle() const { return m_lstMiddle; }
    bool IsExact() const { return m_bExact; }

private:
    std::string m_strHead;
    std::string m_strTail;
    std::vector<std::string> m_lstMiddle; // none empty
    bool m_bExact = false;
};
