// printf-style formatting into std::string, in buffers that grow in fixed steps.
#include "ZyCommon/ZyComn_String.h"

#include <cstdio>
#include <new>

#include "ZyCommon/BufferGrowth.h"
#include "ZyCommon/Exception.h"
#include "ZyPort/Types.h"

namespace {
constexpr char kSourceName[] = "ZyComn_String";
}

namespace ZyCommon::String {

bool Format(std::string &out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    bool result = false;
    try {
        result = FormatV(out, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

bool FormatV(std::string &out, const char *format, va_list args)
{
    if (format == nullptr) {
        return false;
    }
    try {
        std::string buffer(kTextBufferStart, '\0');
        for (;;) {
            va_list attempt;
            va_copy(attempt, args);
            const int length = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
            va_end(attempt);
            if (length < 0) {
                return false;
            }
            const size_t needed = static_cast<size_t>(length) + 1;
            if (needed <= buffer.size()) {
                buffer.resize(static_cast<size_t>(length));
                out.swap(buffer);
                return true;
            }
            // The formatter told the length: grow in whole steps to the first size that fits.
            const size_t steps = (needed - buffer.size() + kTextBufferStep - 1) / kTextBufferStep;
            buffer.resize(buffer.size() + steps * kTextBufferStep);
        }
    } catch (const std::bad_alloc &) {
        throw new Exception(ZyPort::kErrNotEnoughMemory, __LINE__, kSourceName);
    }
}

} // namespace ZyCommon::String
