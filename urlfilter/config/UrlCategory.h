// A category (code and name) and a category group (id, name, category codes),
// as the host's configuration names them.
#pragma once

#include <string>

class CUrlCategory {
public:
    CUrlCategory();
    CUrlCategory(std::string code, std::string name);
    CUrlCategory(const CUrlCategory &) = default;
    CUrlCategory &operator=(const CUrlCategory &) = default;
    CUrlCategory(CUrlCategory &&) = default;
    CUrlCategory &operator=(CUrlCategory &&) = default;
    virtual ~CUrlCategory();

    std::string m_strCode;
    std::string m_strName;
};

class CUrlCategoryGroup {
public:
    CUrlCategoryGroup();
    CUrlCategoryGroup(std::string id, std::string name, std::string categories);
    CUrlCategoryGroup(const CUrlCategoryGroup &) = default;
    CUrlCategoryGroup &operator=(const CUrlCategoryGroup &) = default;
    CUrlCategoryGroup(CUrlCategoryGroup &&) = default;
    CUrlCategoryGroup &operator=(CUrlCategoryGroup &&) = default;
    virtual ~CUrlCategoryGroup();

    std::string m_strId;
    std::string m_strName;
    // The group's category codes, comma-separated, upper-cased.
    std::string m_strCategories;
};
