/*
 * Loads the rating engine as a module, looks up its entry points by name and forwards calls to
 * them. Load must succeed first, since the other methods call the stored pointers without a check.
 * Stop is left to the caller, because the destructor only unloads the module.
 */
#include "RatingLibrary.h"

#include <type_traits>

#include "ZyPort/Module.h"

RatingLibrary::~RatingLibrary()
{
    if (m_module != nullptr) {
        uint32_t code = 0;
        ZyPort::FreeLibraryHandle(m_module, &code);
    }
}

bool RatingLibrary::Load(const std::string &path, std::string *error)
{
    uint32_t code = 0;
    m_module = ZyPort::LoadLibraryFile(path.c_str(), &code);
    if (m_module == nullptr) {
        if (error != nullptr)
            *error = "cannot load " + path + " (error " + std::to_string(code) + ")";
        return false;
    }
    // The cast takes its type from the pointer being filled, so each name below must be paired
    // with the member of its signature.
    const auto bind = [&](auto &entry, const char *name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            ZyPort::GetProcAddr(m_module, name, &code));
        return entry != nullptr;
    };
    if (!bind(m_init, "ZY_UF_initEngEx") || !bind(m_alloc, "ZY_UF_allocEnv") ||
        !bind(m_rate, "ZY_UF_rateURLEx") || !bind(m_free, "ZY_UF_freeEnv") ||
        !bind(m_uninit, "ZY_UF_uninitEngEx") || !bind(m_setOption, "ZY_UF_setOption") ||
        !bind(m_purge, "ZY_UF_purgeCache")) {
        if (error != nullptr)
            *error = path + " lacks a rating call";
        return false;
    }
    return true;
}

int32_t RatingLibrary::Start(const std::string &control) const
{
    const int32_t status = m_init(control.c_str(), "", nullptr, nullptr);
    // Only a positive status counts as success; with 0 or less, m_alloc is not called.
    return status <= 0 ? status : m_alloc();
}

int32_t RatingLibrary::Stop() const
{
    const int32_t status = m_free();
    // Same rule as in Start: m_uninit runs only after m_free has succeeded.
    return status <= 0 ? status : m_uninit();
}

int32_t RatingLibrary::Rate(const std::string &host, const std::string &path,
                            ZY_UF_RATING_RESULT &result) const
{
    // Borrows the buffers of host and path, which live through the call. The braces zero whatever
    // is not set below.
    ZY_UF_URL_INFO info{};
    info.pcszHost = host.c_str();
    info.dwHostLength = static_cast<uint32_t>(host.size());
    info.pcszPath = path.c_str();
    info.dwPathLength = static_cast<uint32_t>(path.size());
    return m_rate(1, &info, 80, nullptr, &result);
}

int32_t RatingLibrary::SetOption(uint32_t option, const void *value, uint32_t size) const
{
    return m_setOption(option, value, size);
}

int32_t RatingLibrary::Purge() const { return m_purge(); }
