// Exceptions of the support library. They are thrown as heap pointers
// (`throw new Storage::Exception(...)`) and the catcher owns and deletes them;
// Adopt() hands a caught pointer to a std::unique_ptr so that it cannot leak.
#pragma once

#include <cstdint>
#include <memory>

namespace ZyCommon {

namespace Exception {

class Base {
public:
    Base(uint32_t errorCode, uint32_t sourceLine, const char *sourceFile)
        : m_dwErrorCode(errorCode), m_dwSourceLine(sourceLine),
          m_pcszSourceFile(sourceFile != nullptr ? sourceFile : "")
    {}
    virtual ~Base() = default;

    // A system error code, or 160 (bad arguments), 6 (out of memory in storage) ...
    uint32_t GetErrorCode() const { return m_dwErrorCode; }
    // 0 when not set.
    uint32_t GetSourceLine() const { return m_dwSourceLine; }
    // The name of the source file that raised it (a static text).
    const char *GetSourceFile() const { return m_pcszSourceFile; }

private:
    uint32_t m_dwErrorCode;
    uint32_t m_dwSourceLine;
    const char *m_pcszSourceFile;
};

// Takes ownership of a caught exception pointer.
template <typename E>
std::unique_ptr<E> Adopt(E *caught)
{
    return std::unique_ptr<E>(caught);
}

} // namespace Exception

namespace Storage {
// Raised by the storage operations (INI file and registry).
class Exception : public ZyCommon::Exception::Base {
public:
    using Base::Base;
};
} // namespace Storage

namespace String {
// Raised by the string formatting when memory runs out.
class Exception : public ZyCommon::Exception::Base {
public:
    using Base::Base;
};
} // namespace String

namespace AccessControl {
// Raised when security attributes cannot be built.
class Exception : public ZyCommon::Exception::Base {
public:
    using Base::Base;
};
} // namespace AccessControl

} // namespace ZyCommon
