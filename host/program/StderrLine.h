// Lines for the administrator on standard error (Squid's cache.log): each one
// starts with the time in ISO 8601, UTC, to the millisecond.
#pragma once

#include <chrono>
#include <string>

// "2026-12-25T06:43:37.123Z".
std::string IsoTime(std::chrono::system_clock::time_point when);

// Writes "TIME LINE\n" to standard error in one call.
void SayToStderr(const std::string &line);
