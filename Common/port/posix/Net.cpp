// The resolver call of the POSIX backend.
#include <netdb.h>

#include "common/Backend.h"

namespace ZyPort {

Backend::ResolverCall::ResolverCall(const char *node, const addrinfo &hints)
{
    m_startedHere = false; // the resolver needs no library start on POSIX
    m_code = getaddrinfo(node, nullptr, &hints, &m_list);
}

Backend::ResolverCall::~ResolverCall()
{
    if (m_list != nullptr)
        freeaddrinfo(m_list);
}

bool Backend::PrepareLiteralQuery(const char *, addrinfo &) { return true; }

} // namespace ZyPort
