#include "engine/ListDecision.h"

EListDecision DecideByLists(const CUrlListPair &lists, const CMatchingUrl &given,
                            const CMatchingUrl *plain, bool defaultBlock)
{
    if (lists.m_whiteList.IsMatch(given) && (plain == nullptr || lists.m_whiteList.IsMatch(*plain)))
        return LIST_DECISION_WHITE;
    if (defaultBlock)
        return LIST_DECISION_DEFAULT_BLOCK;
    if (lists.m_blackList.IsMatch(given) || (plain != nullptr && lists.m_blackList.IsMatch(*plain)))
        return LIST_DECISION_BLACK;
    return LIST_DECISION_NONE;
}
