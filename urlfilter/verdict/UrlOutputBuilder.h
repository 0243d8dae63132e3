// Building the 688-byte URL verdict record handed to the host. Shared by the
// direct and the platform rating paths; they differ only in their log source.
#pragma once

#include <cstdint>
#include <string>

#include "ZypeUrlF.h"
#include "config/FixedField.h"
#include "verdict/UrlVerdict.h"

class CUrlFilterConfig;

// Allocates and fills the record and sets the holder to (688, record).
// 0, or -7 when the record cannot be allocated (the holder is then untouched).
int32_t BuildUrlOutput(const char *logSource, ZypeScanOutput &holder, const UrlVerdict &verdict,
                       const CUrlFilterConfig &config);

// Credibility group name, result code, result group id and group value.
int32_t CompleteUrlOutput(const char *logSource, ZypeURLFilterOutput &record,
                          const CUrlFilterConfig &config);
