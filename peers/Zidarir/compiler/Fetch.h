// Downloads for zype-ratings update (POSIX: libcurl). The proxy comes from
// the environment as libcurl reads it (http_proxy, https_proxy, no_proxy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Zidarir {

struct FetchLimits {
    uint64_t maxBytes = 0;   // a larger answer fails the download
    long timeoutSeconds = 0; // for the whole transfer
};

enum class FetchResult { kOk, kMissing, kFailed };

// Writes the body of url to path. kMissing: the server answered 404 or 410
// (for an optional file); kFailed with why for every other failure: no
// answer, another error status, a body cut short or over the limit.
// progress(bytes) is called as bytes come (may be empty).
FetchResult Fetch(const std::string &url, const std::string &path, const FetchLimits &limits,
                  const std::function<void(uint64_t)> &progress, std::string &why);

} // namespace Zidarir
