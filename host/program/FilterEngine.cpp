#include "FilterEngine.h"

#include <cstring>

#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"

std::string FilterEngine::LibraryPath()
{
    uint32_t code = 0;
    const std::string folder =
        ZyPort::SplitDriveAndFolder(ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &code));
    const std::string name = ZyPort::SharedLibraryFileName("ZypeUrlF");
    if (ZyPort::PathExists(folder + name))
        return folder + name;
    const char separator = ZyPort::PathSeparator();
    const std::string installed =
        folder + ".." + separator + "lib" + separator + "zype" + separator + name;
    return ZyPort::PathExists(installed) ? installed : folder + name;
}

FilterEngine::FilterEngine() : m_request(new ZypeUrlRequest)
{
    std::memset(m_request.get(), 0, sizeof(ZypeUrlRequest));
    std::strcpy(m_request->szUserAgent, "zype-host");
}

FilterEngine::~FilterEngine() { Stop(); }

bool FilterEngine::Load(std::string &error) { return Load(LibraryPath(), error); }

bool FilterEngine::Load(const std::string &path, std::string &error)
{
    uint32_t code = 0;
    m_module = ZyPort::LoadLibraryFile(path.c_str(), &code);
    if (m_module == nullptr) {
        error = "cannot load " + path + ": " + ZyPort::SystemErrorText(code);
        return false;
    }
    if (!m_api.BindExports(m_module, &error)) {
        error = path + ": " + error;
        ZyPort::FreeLibraryHandle(m_module, &code);
        m_module = nullptr;
        return false;
    }
    return true;
}

bool FilterEngine::Start(ZypeHostParam *param, std::string &error)
{
    if (m_module == nullptr || m_bInitialised) {
        error = m_module == nullptr ? "the filter library is not loaded" : "started twice";
        return false;
    }
    const int32_t init = m_api.Init(param);
    if (init != ZYPE_OK) {
        error = "the filter library did not start (ZypeInit " + std::to_string(init) + ")";
        m_api.Exit();
        return false;
    }
    m_bInitialised = true;
    ZypeContextParam contextParam{0, 0, 0};
    m_context = m_api.CreateContext(&contextParam);
    if (m_context == ZYPX_INVALID_CONTEXT) {
        // Ended again, so that a later start begins afresh.
        error = "the filter library gave no scan context";
        m_api.Exit();
        m_bInitialised = false;
        return false;
    }
    return true;
}

bool FilterEngine::Reload()
{
    ZypeContextParam contextParam{0, 1, 0};
    const ZypxContext fresh = m_api.CreateContext(&contextParam);
    if (fresh == ZYPX_INVALID_CONTEXT)
        return false;
    m_api.FreeContext(m_context);
    m_context = fresh;
    return true;
}

HostVerdict FilterEngine::Judge(std::string_view url)
{
    HostVerdict verdict;
    if (url.size() >= sizeof(m_request->szUrl)) {
        verdict.kind = HostVerdict::Kind::TooLong;
        return verdict;
    }
    std::memcpy(m_request->szUrl, url.data(), url.size());
    m_request->szUrl[url.size()] = '\0';
    ZypeScanInput input{ZYPE_CONTENT_URL, ZYPE_RESOURCE_MEMBLOCK, sizeof(ZypeUrlRequest), 0,
                        m_request.get()};
    ZypeScanOutput output{0, nullptr};
    verdict.code = m_api.Scan(m_context, &input, &output);
    if (verdict.code != ZYPE_OK || output.data == nullptr ||
        output.size != sizeof(ZypeURLFilterOutput)) {
        if (verdict.code == ZYPE_OK)
            verdict.code = ZYPE_E_FAIL;
        if (output.data != nullptr)
            m_api.FreeOutput(m_context, &output);
        verdict.kind = HostVerdict::Kind::EngineError;
        return verdict;
    }
    std::memcpy(&verdict.record, output.data, sizeof(ZypeURLFilterOutput));
    m_api.FreeOutput(m_context, &output);
    return verdict;
}

void FilterEngine::Stop()
{
    if (m_context != ZYPX_INVALID_CONTEXT) {
        m_api.FreeContext(m_context);
        m_context = ZYPX_INVALID_CONTEXT;
    }
    if (m_bInitialised) {
        m_api.Exit();
        m_bInitialised = false;
    }
    if (m_module != nullptr) {
        uint32_t code = 0;
        ZyPort::FreeLibraryHandle(m_module, &code);
        m_module = nullptr;
    }
}
