// Tests of the system version. Each version record is read once per process,
// on first use.
#include "ZyCommon/Utility.h"

#include "ZyPort/System.h"

namespace ZyCommon {

namespace {

// Once ReadVersion has filled it, dwError is kErrSuccess exactly when bValid is true, so either
// one can be tested.
struct VersionRecord {
    bool bValid = false;
    uint32_t dwError = ZyPort::kErrSuccess;
    ZyPort::VersionInfo info{};
};

VersionRecord ReadVersion(bool extended)
{
    VersionRecord record;
    record.bValid = ZyPort::GetVersionInfo(record.info, &record.dwError, extended);
    if (record.bValid) {
        record.dwError = ZyPort::kErrSuccess;
    } else if (record.dwError == ZyPort::kErrSuccess) {
        // A failure that came without a code gets one here, since GetLastOSError's callers take
        // kErrSuccess to mean that the version is known.
        record.dwError = ZyPort::kErrNotSupported;
    }
    return record;
}

// The local static is set up once, even if several threads arrive together. A failed read is kept
// as well and not repeated.
const VersionRecord &BasicVersion()
{
    static const VersionRecord record = ReadVersion(false);
    return record;
}

// Kept apart from the basic record: IsOS needs the service pack and product type, and
// GetLastOSError reports the outcome of this read, not of the basic one.
const VersionRecord &ExtendedVersion()
{
    static const VersionRecord record = ReadVersion(true);
    return record;
}

bool IsNt(const ZyPort::VersionInfo &v) { return v.dwPlatformId == ZyPort::kPlatformNt; }

// NT with at least the given version.
bool IsNtAtLeast(const ZyPort::VersionInfo &v, uint32_t major, uint32_t minor)
{
    // The minor number counts only when the major numbers are equal. For 5.1 as the minimum, 6.0
    // passes by its major number, 5.2 by its minor number, and 5.0 fails.
    return IsNt(v) &&
           (v.dwMajorVersion > major || (v.dwMajorVersion == major && v.dwMinorVersion >= minor));
}

bool IsNtExactly(const ZyPort::VersionInfo &v, uint32_t major, uint32_t minor)
{
    return IsNt(v) && v.dwMajorVersion == major && v.dwMinorVersion == minor;
}

} // namespace

// Its kind numbers are plain literals, separate from the kIsOs constants that IsOS takes. If the
// version could not be read, it returns false without setting an error, unlike IsOS.
bool IsOSVersion(uint32_t kind)
{
    const VersionRecord &record = BasicVersion();
    if (!record.bValid) {
        return false;
    }
    const ZyPort::VersionInfo &v = record.info;
    // Covers 5.1 and 5.2 but not 5.0.
    const bool nt5AfterFirst = IsNt(v) && v.dwMajorVersion == 5 && v.dwMinorVersion != 0;
    switch (kind) {
    case 0:
        return v.dwPlatformId == ZyPort::kPlatformWin9x;
    case 1:
        return IsNt(v);
    case 2:
        return IsNt(v) && v.dwMajorVersion == 4;
    case 3:
        return nt5AfterFirst;
    case 4:
        // Everything after 5.0: version 5 with a non-zero minor number, or a higher major number.
        return nt5AfterFirst || (IsNt(v) && v.dwMajorVersion > 5);
    case 5:
        return IsNt(v) && v.dwMajorVersion >= 6;
    default:
        return false;
    }
}

// False can mean "no", an unknown kind or an unreadable version. Only in the last case is the
// system error set, and GetLastOSError tells it apart too.
bool IsOS(uint32_t kind)
{
    const VersionRecord &record = ExtendedVersion();
    if (!record.bValid) {
        ZyPort::SetLastSystemError(record.dwError);
        return false;
    }
    const ZyPort::VersionInfo &v = record.info;
    switch (kind) {
    case kIsOsWin9x:
        return v.dwPlatformId == ZyPort::kPlatformWin9x;
    case kIsOsNt:
        return IsNt(v);
    case kIsOsNt4:
        return IsNt(v) && v.dwMajorVersion == 4;
    case kIsOsNt4Sp6OrLater:
        return IsNt(v) && v.dwMajorVersion == 4 && v.wServicePackMajor >= 6;
    case kIsOsNt50:
        return IsNtExactly(v, 5, 0);
    case kIsOsNt51:
        return IsNtExactly(v, 5, 1);
    case kIsOsNt51Sp2OrLater:
        return IsNtExactly(v, 5, 1) && v.wServicePackMajor >= 2;
    case kIsOsNt52:
        return IsNtExactly(v, 5, 2);
    case kIsOsWorkstation:
        return IsNt(v) && v.wProductType == ZyPort::kProductWorkstation;
    case kIsOsServer:
        // A domain controller has a product type of its own and is counted as a server here.
        return IsNt(v) && (v.wProductType == ZyPort::kProductServer ||
                           v.wProductType == ZyPort::kProductDomainController);
    case kIsOsNative64Bit:
        // Asks the system directly instead of using the record, but is reached only when the
        // record is valid.
        return ZyPort::IsNative64BitSystem();
    case kIsOsNt5OrLater:
        return IsNtAtLeast(v, 5, 0);
    case kIsOsNt51OrLater:
        return IsNtAtLeast(v, 5, 1);
    case kIsOsNt6OrLater:
        return IsNtAtLeast(v, 6, 0);
    default:
        return false;
    }
}

// Triggers the version read itself if none has happened yet, so it can be called before IsOS.
uint32_t GetLastOSError() { return ExtendedVersion().dwError; }

} // namespace ZyCommon
