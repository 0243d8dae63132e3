// Process, version and session services of the support library. Failures are
// reported through the result and an optional error out-parameter (system error
// codes, or 160 bad arguments, 6 missing entry point, 50 unsupported system).
#pragma once

#include <cstdint>
#include <string>

#include "ZyPort/Types.h"

namespace ZyCommon {

// Drive and folder of the module's file in short (8.3) form, ending with the path
// separator; empty on failure (the cause is logged).
std::string GetApplicationPath(ZyPort::ModuleHandle module);

// Tests of the basic version record (read once per process):
// 0 the 9x family, 1 the NT platform, 2 NT 4, 3 NT 5 with a minor version other
// than 0, 4 that or any later major version, 5 NT 6 or later. Any other kind, or
// a failed version query, gives false.
bool IsOSVersion(uint32_t kind);

enum : uint32_t {
    kIsOsWin9x = 0,          // the 9x family
    kIsOsNt = 1,             // the NT platform
    kIsOsNt4 = 2,            // NT 4
    kIsOsNt4Sp6OrLater = 3,  // NT 4 with service pack 6 or later
    kIsOsNt50 = 4,           // NT 5.0
    kIsOsNt51 = 5,           // NT 5.1
    kIsOsNt51Sp2OrLater = 6, // NT 5.1 with service pack 2 or later
    kIsOsNt52 = 7,           // NT 5.2
    kIsOsWorkstation = 8,    // NT workstation product
    kIsOsServer = 9,         // NT server or domain controller product
    kIsOsNative64Bit = 10,   // the machine runs a 64-bit system
    kIsOsNt5OrLater = 11,    // NT 5 or later
    kIsOsNt51OrLater = 12,   // NT 5.1 or later
    kIsOsNt6OrLater = 13,    // NT 6 or later
};
// Tests of the extended version record (read once per process), kinds above.
// A failed version query stores its error for GetLastOSError and gives false.
bool IsOS(uint32_t kind);
// The error of the failed extended version query; 0 when it succeeded.
uint32_t GetLastOSError();

// Whether the process runs in the service session (session 0 on NT 6 or later,
// membership of the local system account on NT 5). The flag is false unless the
// test could be made; false is returned with the error when it could not.
bool IsServiceSession(bool &isService, uint32_t *error);
bool GetSessionId(uint32_t &sessionId, uint32_t *error);
// Whether the current thread's token belongs to the well-known group
// (22 = the local system account). Needs NT 5 or later (else error 50).
bool CheckWellKnownMembership(bool &isMember, uint32_t wellKnownGroup, uint32_t *error);

} // namespace ZyCommon
