/*
 * The constructors take their strings by value and move them into the members, so a temporary is
 * not copied; default-constructed objects hold empty texts.
 */
#include "config/UrlCategory.h"

#include <utility>

CUrlCategory::CUrlCategory() = default;

CUrlCategory::CUrlCategory(std::string code, std::string name)
    : m_strCode(std::move(code)), m_strName(std::move(name))
{}

CUrlCategory::~CUrlCategory() = default;

CUrlCategoryGroup::CUrlCategoryGroup() = default;

CUrlCategoryGroup::CUrlCategoryGroup(std::string id, std::string name, std::string categories)
    : m_strId(std::move(id)), m_strName(std::move(name)), m_strCategories(std::move(categories))
{}

CUrlCategoryGroup::~CUrlCategoryGroup() = default;
