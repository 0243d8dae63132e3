#include "ZyPort/UserAccess.h"

namespace ZyPort {

bool CheckAccessAs(const std::string &user, std::vector<AccessCheck> &, std::string &reason)
{
    reason = "checking as " + user +
             " is not available on Windows (a service's account is checked by running the "
             "check as that account)";
    return false;
}

} // namespace ZyPort
