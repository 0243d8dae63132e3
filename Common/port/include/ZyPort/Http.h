// One HTTPS POST with the platform's HTTP stack (POSIX: libcurl; Windows:
// WinHTTP), optionally through an HTTP proxy with basic authentication.
#pragma once

#include <cstdint>
#include <string>

namespace ZyPort {

struct HttpProxy {
    std::string host; // empty: no proxy
    uint16_t port = 0;
    std::string user; // empty: no authentication
    std::string password;
};

struct HttpPostRequest {
    std::string url;         // https://host:port/path
    std::string contentType; // also sent as Accept
    std::string body;
    HttpProxy proxy;
    // A PEM certificate file the server's certificate must chain to (POSIX)
    // or be (Windows, the pinned certificate of a private server); empty: the
    // system's trust store.
    std::string caFile;
    uint32_t timeoutMs = 0;
};

struct HttpPostResult {
    long status = 0;         // HTTP status, 0 when no answer came
    std::string contentType; // of the answer
    std::string body;
    std::string error; // why no answer came; never holds the password
};

// False when no HTTP answer came within the time (result.error says why).
bool HttpPost(const HttpPostRequest &request, HttpPostResult &result);

} // namespace ZyPort
