#include "engine/ListDecision.h"

EListDecision DecideByLists(const CUrlListPair &lists, const UrlListForms &forms, bool defaultBlock)
{
    if (lists.m_whiteList.IsMatch(*forms.given) &&
        (forms.plain == nullptr || lists.m_whiteList.IsMatch(*forms.plain)))
        return LIST_DECISION_WHITE;
    if (defaultBlock)
        return LIST_DECISION_DEFAULT_BLOCK;
    const CMatchingUrlList &black = lists.m_blackList;
    for (const CMatchingUrl *form : {forms.given, forms.plain}) {
        if (form != nullptr && black.IsMatch(*form))
            return LIST_DECISION_BLACK;
    }
    if (forms.bare != nullptr &&
        (forms.bareIsCut ? lists.m_blackTailList : black).IsMatch(*forms.bare))
        return LIST_DECISION_BLACK;
    return LIST_DECISION_NONE;
}
