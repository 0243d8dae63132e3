#include "verdict/CategoryByteSet.h"

#include <string>
#include <unordered_set>

#include "config/Csv.h"
#include "verdict/RatingVerdict.h"

CCategoryByteSet::CCategoryByteSet() { m_abHolds.fill(false); }

CCategoryByteSet::~CCategoryByteSet() = default;

void CCategoryByteSet::Build(std::string_view codes)
{
    CCsv items;
    items.Split(codes);
    const std::unordered_set<std::string> named(items.m_lstItems.begin(), items.m_lstItems.end());
    for (unsigned value = 0; value < m_abHolds.size(); ++value)
        m_abHolds[value] = named.count(CategoryByteToCode(static_cast<int8_t>(value))) != 0;
}
