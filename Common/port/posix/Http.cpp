// HTTPS POST of the POSIX backend: libcurl.
#include "ZyPort/Http.h"

#include <curl/curl.h>

#include <mutex>

namespace ZyPort {

namespace {

size_t Collect(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<std::string *>(target);
    // A DNS message is at most 65535 bytes; anything longer is refused.
    if (body->size() + size * count > 65535)
        return 0;
    body->append(data, size * count);
    return size * count;
}

struct Easy {
    CURL *handle = curl_easy_init();
    curl_slist *headers = nullptr;
    ~Easy()
    {
        curl_slist_free_all(headers);
        if (handle != nullptr)
            curl_easy_cleanup(handle);
    }
};

} // namespace

bool HttpPost(const HttpPostRequest &request, HttpPostResult &result)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    result = HttpPostResult();
    Easy easy;
    if (easy.handle == nullptr) {
        result.error = "no HTTP handle";
        return false;
    }
    CURL *h = easy.handle;
    char message[CURL_ERROR_SIZE] = {};
    easy.headers =
        curl_slist_append(easy.headers, ("Content-Type: " + request.contentType).c_str());
    easy.headers = curl_slist_append(easy.headers, ("Accept: " + request.contentType).c_str());
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    if (!request.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    if (!request.proxy.host.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.host.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(request.proxy.port));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!request.proxy.user.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxy.user.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // no proxy from the environment either
    }
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        result.error = message[0] != '\0' ? message : curl_easy_strerror(rc);
        result.body.clear();
        return false;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    char *type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        result.contentType = type;
    return true;
}

} // namespace ZyPort
