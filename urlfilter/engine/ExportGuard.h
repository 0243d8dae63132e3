// What the exported layer does with an exception that escapes an engine call:
// it becomes a result code, leaves a line at level 256 naming the export and,
// for the exports that tell the host of their failures, a notification.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "ZypeUrlF.h"

// Logs "Exception escaped <name>(): <what>" and, when host is not null, calls
// its pfnNotifyError with (0, 4, code). Returns code. Never throws.
int32_t ReportEscapedException(const char *exportName, const char *what, int32_t code,
                               const ZypeHostParam *host);

// Runs fn; std::bad_alloc becomes -7, any other exception -1. host: the block
// to notify, null for an export that makes no host call of its own.
template <typename Fn>
int32_t RunGuarded(const char *exportName, const ZypeHostParam *host, Fn &&fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        return ReportEscapedException(exportName, "out of memory", ZYPE_E_NO_MEMORY, host);
    } catch (const std::exception &e) {
        return ReportEscapedException(exportName, e.what(), ZYPE_E_FAIL, host);
    } catch (...) {
        return ReportEscapedException(exportName, "unknown exception", ZYPE_E_FAIL, host);
    }
}
