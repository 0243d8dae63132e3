// HTTPS POST of the POSIX backend: libcurl, loaded at the first request.
// libcurl brings some thirty libraries of its own (TLS, Kerberos, LDAP, ...),
// which take milliseconds to load and relocate, while most processes that
// link this never ask an HTTPS server: a Squid helper starts that much sooner.
#include "ZyPort/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace ZyPort {

namespace {

// The pointer types come from the curl header, so the calls are typed like the real functions
// without linking to the library.
struct Curl {
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    // True only when every function was found and the global initialisation succeeded; the
    // pointers must not be called otherwise.
    bool ready = false;
};

template <typename Function>
bool Bind(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loaded and initialised once for the life of the process (never unloaded:
// its global state must outlive every handle).
const Curl &LoadedCurl()
{
    // The language runs this initialiser once, and threads arriving meanwhile wait for it. A
    // failure is kept as well: later requests do not try to load the library again.
    static const Curl curl = [] {
        Curl bound;
        void *const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        decltype(&curl_global_init) globalInit = nullptr;
        if (library == nullptr || !Bind(library, "curl_global_init", globalInit) ||
            !Bind(library, "curl_easy_init", bound.easyInit) ||
            !Bind(library, "curl_easy_setopt", bound.easySetopt) ||
            !Bind(library, "curl_easy_perform", bound.easyPerform) ||
            !Bind(library, "curl_easy_getinfo", bound.easyGetinfo) ||
            !Bind(library, "curl_easy_cleanup", bound.easyCleanup) ||
            !Bind(library, "curl_easy_strerror", bound.easyStrerror) ||
            !Bind(library, "curl_slist_append", bound.slistAppend) ||
            !Bind(library, "curl_slist_free_all", bound.slistFreeAll)) {
            // A fresh table drops the pointers bound so far, so callers never get a half-filled
            // one.
            return Curl();
        }
        bound.ready = globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return bound;
    }();
    return curl;
}

// libcurl calls this for each piece of the response. Returning less than it was given aborts the
// transfer: with 65000 bytes held, a piece of 1000 would make 66000, so 0 is returned, and
// HttpPost fails and clears the body.
size_t Collect(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<std::string *>(target);
    // A DNS message is at most 65535 bytes; anything longer is refused.
    if (body->size() + size * count > 65535)
        return 0;
    body->append(data, size * count);
    return size * count;
}

// Owns one handle and its header list, and frees both on every return path. libcurl does not copy
// the list, so it must live until the transfer is over.
struct Easy {
    explicit Easy(const Curl &library) : curl(library), handle(library.easyInit()) {}
    ~Easy()
    {
        curl.slistFreeAll(headers);
        if (handle != nullptr)
            curl.easyCleanup(handle);
    }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    const Curl &curl;
    CURL *handle;
    curl_slist *headers = nullptr;
};

} // namespace

bool HttpPost(const HttpPostRequest &request, HttpPostResult &result)
{
    // Clears what an earlier request left, since Collect appends to the body.
    result = HttpPostResult();
    const Curl &curl = LoadedCurl();
    if (!curl.ready) {
        result.error = "libcurl (libcurl.so.4) could not be loaded";
        return false;
    }
    Easy easy(curl);
    if (easy.handle == nullptr) {
        result.error = "no HTTP handle";
        return false;
    }
    CURL *h = easy.handle;
    char message[CURL_ERROR_SIZE] = {};
    easy.headers = curl.slistAppend(easy.headers, ("Content-Type: " + request.contentType).c_str());
    easy.headers = curl.slistAppend(easy.headers, ("Accept: " + request.contentType).c_str());
    curl.easySetopt(h, CURLOPT_URL, request.url.c_str());
    curl.easySetopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for timeouts, which would disturb a process with several
    // threads. Numeric options go through variable arguments and must be passed as long, hence the
    // suffix and the casts.
    curl.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(h, CURLOPT_ERRORBUFFER, message);
    curl.easySetopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl.easySetopt(h, CURLOPT_POST, 1L);
    // libcurl keeps just this pointer, so request.body must stay unchanged until the transfer
    // ends. The explicit size lets the body contain zero bytes, where strlen would stop.
    curl.easySetopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl.easySetopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    // This limit covers the whole transfer, connecting included. A timeoutMs of 0 means no overall
    // limit, and libcurl's default limit for connecting.
    curl.easySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl.easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl.easySetopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl.easySetopt(h, CURLOPT_WRITEDATA, &result.body);
    if (!request.caFile.empty())
        curl.easySetopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    if (!request.proxy.host.empty()) {
        curl.easySetopt(h, CURLOPT_PROXY, request.proxy.host.c_str());
        curl.easySetopt(h, CURLOPT_PROXYPORT, static_cast<long>(request.proxy.port));
        curl.easySetopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // Asks the proxy for a CONNECT tunnel, so TLS runs between this process and the server.
        curl.easySetopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!request.proxy.user.empty()) {
            curl.easySetopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl.easySetopt(h, CURLOPT_PROXYUSERNAME, request.proxy.user.c_str());
            curl.easySetopt(h, CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
        }
    } else {
        curl.easySetopt(h, CURLOPT_PROXY, ""); // no proxy from the environment either
    }
    const CURLcode rc = curl.easyPerform(h);
    if (rc != CURLE_OK) {
        // libcurl does not fill the buffer for every error, so the general text for the code is
        // the fallback.
        result.error = message[0] != '\0' ? message : curl.easyStrerror(rc);
        result.body.clear();
        return false;
    }
    // An HTTP error such as 404 still gets here and returns true; callers must look at status.
    curl.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    // The string belongs to the handle, which is cleaned up on return. It stays null when the
    // server sent no Content-Type.
    char *type = nullptr;
    if (curl.easyGetinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        result.contentType = type;
    return true;
}

} // namespace ZyPort
