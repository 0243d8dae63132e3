#include "Fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace Zidarir {

namespace {

struct Sink {
    std::FILE *file = nullptr;
    uint64_t bytes = 0;
    uint64_t maxBytes = 0;
    bool overLimit = false;
    const std::function<void(uint64_t)> *progress = nullptr;
};

size_t Write(char *data, size_t size, size_t count, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    const size_t length = size * count;
    if (sink.bytes + length > sink.maxBytes) {
        sink.overLimit = true;
        return 0; // ends the transfer with a write error
    }
    if (std::fwrite(data, 1, length, sink.file) != length)
        return 0;
    sink.bytes += length;
    if (*sink.progress)
        (*sink.progress)(sink.bytes);
    return length;
}

} // namespace

FetchResult Fetch(const std::string &url, const std::string &path, const FetchLimits &limits,
                  const std::function<void(uint64_t)> &progress, std::string &why)
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
        why = "libcurl cannot start";
        return FetchResult::kFailed;
    }
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "wb"),
                                                          std::fclose);
    if (!curl || !file) {
        why = "cannot start the download to " + path;
        return FetchResult::kFailed;
    }
    Sink sink{file.get(), 0, limits.maxBytes, false, &progress};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, limits.timeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "zype-ratings");
    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (std::fclose(file.release()) != 0 && code == CURLE_OK) {
        why = "cannot write " + path;
        return FetchResult::kFailed;
    }
    if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        why = url + ": larger than the limit of " + std::to_string(limits.maxBytes) + " bytes";
        return FetchResult::kFailed;
    }
    if (code != CURLE_OK) {
        why = url + ": " + (error[0] != 0 ? error : curl_easy_strerror(code));
        return FetchResult::kFailed;
    }
    if (status == 404 || status == 410)
        return FetchResult::kMissing;
    if (status != 200) {
        why = url + ": HTTP status " + std::to_string(status);
        return FetchResult::kFailed;
    }
    return FetchResult::kOk;
}

} // namespace Zidarir
