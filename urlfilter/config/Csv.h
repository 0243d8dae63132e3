// Comma-separated settings: splitting a text into items and joining items back.
#pragma once

#include <list>
#include <string>
#include <string_view>

// Double quotes group (a comma inside quotes belongs to its item), a doubled
// quote stands for one quote; blanks and case are kept as they are.
class CCsv {
public:
    CCsv();
    virtual ~CCsv();

    // Replaces m_lstItems by the items of the text; empty items are kept.
    void Split(std::string_view text);
    // The items joined with ","; an item with a comma is quoted, quotes are doubled.
    std::string ToString() const;

    std::list<std::string> m_lstItems;
};
