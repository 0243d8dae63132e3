// Whether the process runs as a service: in session 0 on NT 6 and later, as the
// local system account on NT 5.
#include "ZyCommon/Utility.h"

#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace ZyCommon {

namespace {

constexpr uint32_t kWellKnownLocalSystem = 22;

using ZyPort::SetError;

} // namespace

bool GetSessionId(uint32_t &sessionId, uint32_t *error)
{
    return ZyPort::GetProcessSessionId(sessionId, error);
}

bool CheckWellKnownMembership(bool &isMember, uint32_t wellKnownGroup, uint32_t *error)
{
    isMember = false;
    if (!IsOS(kIsOsNt5OrLater)) {
        // IsOS also returns false when the version could not be read; that error is passed on, and
        // kErrNotSupported is left for systems that really are too old.
        SetError(error, GetLastOSError() != ZyPort::kErrSuccess ? GetLastOSError()
                                                                : ZyPort::kErrNotSupported);
        return false;
    }
    return ZyPort::CheckWellKnownGroupMembership(wellKnownGroup, isMember, error);
}

// The answer is in isService, while the return value only says whether it could be determined. On
// failure isService is false.
bool IsServiceSession(bool &isService, uint32_t *error)
{
    isService = false;
    // Checked before the version tests, which would otherwise turn an unreadable version into
    // kErrNotSupported.
    if (GetLastOSError() != ZyPort::kErrSuccess) {
        SetError(error, GetLastOSError());
        return false;
    }
    if (!IsOS(kIsOsNt5OrLater)) {
        SetError(error, ZyPort::kErrNotSupported);
        return false;
    }
    // The answer is gathered in a local variable, so the caller's flag changes only after the
    // chosen check has succeeded.
    bool service = false;
    if (IsOS(kIsOsNt6OrLater)) {
        uint32_t sessionId = 0;
        if (!GetSessionId(sessionId, error)) {
            return false;
        }
        service = sessionId == 0;
    } else if (!CheckWellKnownMembership(service, kWellKnownLocalSystem, error)) {
        return false;
    }
    isService = service;
    SetError(error, ZyPort::kErrSuccess);
    return true;
}

} // namespace ZyCommon
