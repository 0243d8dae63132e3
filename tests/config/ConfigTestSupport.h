// Shared pieces of the configuration tests: the program's log capture and a
// configuration loaded from the test host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "EmbeddedHost.h"
#include "LogCapture.h"
#include "config/UrlFilterConfig.h"

// The debug log of this test program, initialised once for all tests; call
// Clear() before the part of a test whose lines it checks.
CLogCapture &TestLog();

// A configuration read from the host; Load's result in *result.
std::unique_ptr<CUrlFilterConfig> LoadFrom(CEmbeddedHost &host, int32_t *result = nullptr);

// A description that must parse.
void Describe(CEmbeddedHost &host, const std::string &description);
