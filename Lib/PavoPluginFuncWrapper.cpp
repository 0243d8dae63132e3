/*
 * Takes one interface from a block of host function pointers and sends commands through it. The
 * constructor copies three entry points out of the block and queries the interface; CallFunc then
 * logs each command before and after the host call, keeps the raw status and reduces it to a
 * result code. ReleaseInterface hands the interface back, and the destructor calls it as well.
 * After a release, CallFunc returns kNoInterface without reaching the host.
 */
#include "PavoPluginFuncWrapper.h"

#include <cstddef>
#include <cstring>

#include "ZyCommon/DebugLog.h"

namespace {

constexpr char kLogSource[] = "PavoPluginFuncWrapper";
using ZyCommon::kLogLevelInfo;

// Printed in the line written before a command, where the status is not known yet.
constexpr uint32_t kStatusBeforeCall = 0xFFFFFFFBu;

// Offsets of the entry points from slot 10 of the host block.
constexpr size_t kQueryOffset =
    offsetof(ZypeHostParam, QueryInterface) - offsetof(ZypeHostParam, fnPavoPluginInitialize);
constexpr size_t kReleaseOffset =
    offsetof(ZypeHostParam, ReleaseInterface) - offsetof(ZypeHostParam, fnPavoPluginInitialize);
constexpr size_t kCallOffset =
    offsetof(ZypeHostParam, CallFunc) - offsetof(ZypeHostParam, fnPavoPluginInitialize);

// Copies the pointer bytewise, so the untyped block needs no cast to a structure and no particular
// alignment. The block must be readable up to offset plus the size of one pointer.
template <typename Fn>
Fn ReadEntry(const void *block, size_t offset)
{
    Fn fn = nullptr;
    std::memcpy(&fn, static_cast<const unsigned char *>(block) + offset, sizeof fn);
    return fn;
}

// The line shows the output-size pointer in a 32-bit field: its low 32 bits.
int LowBits(const uint32_t *p)
{
    // For example, 0x7F0012345678 is reduced to 0x12345678, and null gives 0.
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}

} // namespace

PavoPluginFuncWrapper::PavoPluginFuncWrapper(const void *platformBlock, uint32_t pluginId,
                                             uint32_t interfaceId)
    : m_dwPluginId(pluginId), m_dwInterfaceId(interfaceId)
{
    // The entry points and the interface stay null, so CallFunc answers kNoInterface and
    // ReleaseInterface does nothing.
    if (platformBlock == nullptr)
        return;
    m_pfnQueryInterface = ReadEntry<ZypePavoQueryInterfaceFn>(platformBlock, kQueryOffset);
    m_pfnReleaseInterface = ReadEntry<ZypePavoReleaseInterfaceFn>(platformBlock, kReleaseOffset);
    m_pfnCallFunc = ReadEntry<ZypePavoCallFuncFn>(platformBlock, kCallOffset);
    if (m_pfnQueryInterface != nullptr)
        m_pInterface = m_pfnQueryInterface(m_dwPluginId, m_dwInterfaceId);
    ZY_LOG(kLogLevelInfo, "PAVO QueryInterface, return = %p\n", m_pInterface);
}

PavoPluginFuncWrapper::~PavoPluginFuncWrapper() { ReleaseInterface(); }

void PavoPluginFuncWrapper::ReleaseInterface()
{
    if (m_pInterface == nullptr || m_pfnReleaseInterface == nullptr)
        return;
    // The member is cleared before the host is called, so a repeated call, such as the
    // destructor's after an explicit release, finds null and stops.
    void *iface = m_pInterface;
    m_pInterface = nullptr; // given back once only
    m_pfnReleaseInterface(iface);
    ZY_LOG(kLogLevelInfo, "PAVO ReleaseInterface(%p)\n", iface);
}

int32_t PavoPluginFuncWrapper::CallFunc(uint32_t command, void *input, uint32_t inputSize,
                                        void *output, uint32_t *outputSize)
{
    // An early return leaves m_dwLastStatus at the value of the last command that was really sent.
    if (m_pfnCallFunc == nullptr || m_pInterface == nullptr)
        return kNoInterface;
    ZY_LOG(kLogLevelInfo, "BF - PAVO CallFunc(%p, 0x%X, %p, %d, %p, %d), ret = 0x%X\n",
           m_pInterface, static_cast<unsigned>(command), input, static_cast<int>(inputSize), output,
           LowBits(outputSize), static_cast<unsigned>(kStatusBeforeCall));
    const uint32_t status =
        m_pfnCallFunc(m_pInterface, command, input, inputSize, output, outputSize);
    ZY_LOG(kLogLevelInfo, "AF - PAVO CallFunc(%p, 0x%X, %p, %d, %p, %d), ret = 0x%X\n",
           m_pInterface, static_cast<unsigned>(command), input, static_cast<int>(inputSize), output,
           LowBits(outputSize), static_cast<unsigned>(status));
    m_dwLastStatus = status;
    // 0x80000001 gives kCallFailed, while 0x00000001 gives 0: a nonzero status with a clear top
    // bit counts as success, and LastStatus() still tells it apart.
    return (status & 0x80000000u) == 0 ? 0 : kCallFailed;
}
