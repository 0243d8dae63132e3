/*
 * Keeps the code-to-folder pairs of a category map in memory and looks them up in either letter
 * case; a failed load leaves the table empty, since the old names go first.
 */
#include "CategoryNames.h"

#include "CategoryMap.h"

bool CategoryNames::Load(const std::string &path, std::vector<std::string> *errors)
{
    m_names.clear();
    const Zidarir::CategoryMap map = Zidarir::ReadCategoryMap(path);
    if (!map.errors.empty()) {
        if (errors != nullptr)
            *errors = map.errors;
        return false;
    }
    // emplace keeps an existing entry, so the first folder wins a shared code.
    for (const Zidarir::MappedCategory &category : map.categories)
        m_names.emplace(Zidarir::CategoryCodeText(category.code), category.folder);
    return true;
}

std::string CategoryNames::NameOf(const std::string &code) const
{
    std::string upper = code;
    for (char &c : upper)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    const auto it = m_names.find(upper);
    return it != m_names.end() ? it->second : std::string();
}
