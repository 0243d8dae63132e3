#include "verdict/RatingRequest.h"

#include <cstring>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "ZyPort/Net.h"
#include "ZyPort/System.h"

namespace {

using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

// The value of the leading digits, capped at UINT32_MAX, and its low 16 bits.
struct PortValue {
    uint32_t dwCapped = 0;
    uint16_t ui16Low = 0;
};

PortValue ParsePort(const std::string &text)
{
    PortValue port;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<uint32_t>(c - '0');
        port.ui16Low = static_cast<uint16_t>(port.ui16Low * 10u + digit);
        if (value <= UINT32_MAX)
            value = value * 10 + digit;
    }
    port.dwCapped = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return port;
}

constexpr const char *kSourceTexts[] = {
    "Rating Succeed, Rated in Local DB",
    "Rating Succeed, Rated in the cache of Server",
    "Rating Succeed, Rated in Remote Server's DB",
    "Rating Succeed, Rated by Remote Server's dynamic rating",
    "Rating Succeed, Rated in GIX DNS Server",
    "Rating Succeed, Indicate from local DNS cache",
};
constexpr uint32_t kSourceCount = sizeof kSourceTexts / sizeof kSourceTexts[0];
constexpr char kUnknownSourceText[] = "Rating Succeed, Rated by Unknown src";

} // namespace

uint32_t PortNumber(const std::string &portText) { return ParsePort(portText).dwCapped; }

uint16_t PortNumber16(const std::string &portText) { return ParsePort(portText).ui16Low; }

const char *RatingSourceText(uint32_t source)
{
    return source < kSourceCount ? kSourceTexts[source] : kUnknownSourceText;
}

const char *RatingSourceBitText(uint32_t sourceBit)
{
    for (uint32_t i = 0; i < kSourceCount; ++i) {
        if (sourceBit == (1u << i))
            return kSourceTexts[i];
    }
    return kUnknownSourceText;
}

int ResolveHostLocally(const char *host, std::string &out, uint16_t family)
{
    std::string address;
    const int code = ZyPort::ResolveHostToNumeric(host != nullptr ? host : "", family, address);
    if (code == 0)
        out = address;
    return code;
}

std::string ResolveForPharming(const ZypeHostParam *hostParam, const std::string &hostName,
                               const char *logSource)
{
    const char *const kLogSource = logSource;
    uint16_t family = 0;
    if (hostParam != nullptr && hostParam->pfnGetSocketAddress != nullptr) {
        alignas(8) unsigned char socketAddress[128] = {};
        if (hostParam->pfnGetSocketAddress(socketAddress) != 0)
            std::memcpy(&family, socketAddress, sizeof family);
    }
    std::string address;
    if (ResolveHostLocally(hostName.c_str(), address, family) != 0) {
        ZY_LOG(kLogLevelError, "Local resolve failed (ErrCode=%d)",
               static_cast<int>(ZyPort::GetLastSystemError()));
        return std::string();
    }
    ZY_LOG(kLogLevelInfo, "Locally resolved. Host=%s IP=%s",
           ZyCommon::LogSafeText(hostName).c_str(), ZyCommon::LogSafeText(address).c_str());
    return address;
}
