/*
 * Gives each loader a folder of its own under the temporary directory and runs the engine from a
 * copy placed there. The constructor fills the folder, Load loads the library and binds its
 * exports, and Unload undoes both before the destructor deletes the folder. CTempFolder takes its
 * unique names from the same suffix function.
 */
#include "EngineLoader.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace fs = std::filesystem;

std::string UniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(ZyPort::GetProcessId()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd());
}

CTempFolder::CTempFolder(const std::string &prefix)
{
    m_path = fs::temp_directory_path() / (prefix + "-" + UniqueSuffix());
    fs::create_directories(m_path);
}

CTempFolder::~CTempFolder()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string CTempFolder::FolderText() const
{
    std::string text = m_path.string();
    const char sep = ZyPort::PathSeparator();
    if (text.empty() || text.back() != sep)
        text += sep;
    return text;
}

fs::path CEngineLoader::BinaryFolder()
{
    // A variable that is set but empty counts as unset.
    if (const char *dir = std::getenv("ZYPE_BIN_DIR"); dir != nullptr && *dir != '\0')
        return fs::path(dir);
    uint32_t err = 0;
    const std::string self = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &err);
    return fs::path(self).parent_path();
}

CEngineLoader::CEngineLoader(const std::string &iniText)
{
    m_folder = fs::temp_directory_path() / ("zype-engine-" + UniqueSuffix());
    fs::create_directories(m_folder);
    const fs::path bin = BinaryFolder();
    for (const std::string &name : {ZyPort::SharedLibraryFileName("ZypeUrlF"),
                                    std::string("ZyQelDbg.dll"), std::string("Zidarir.dll")}) {
        // A failed copy is ignored here; a missing engine shows up when Load fails.
        std::error_code ec;
        fs::copy_file(bin / name, m_folder / name, fs::copy_options::overwrite_existing, ec);
    }
    if (!iniText.empty())
        WriteFile("ZyProxy.ini", iniText);
}

CEngineLoader::~CEngineLoader()
{
    // Must come first, as Windows does not delete the file of a loaded library.
    Unload();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

void CEngineLoader::RemoveFile(const std::string &name)
{
    std::error_code ec;
    fs::remove(m_folder / name, ec);
}

void CEngineLoader::WriteFile(const std::string &name, const std::string &content)
{
    std::ofstream out(m_folder / name, std::ios::binary | std::ios::trunc);
    out << content;
}

bool CEngineLoader::Load(std::string *error)
{
    // A repeated call keeps the loaded module and its bindings.
    if (m_module != nullptr)
        return true;
    const std::string path = (m_folder / ZyPort::SharedLibraryFileName("ZypeUrlF")).string();
    uint32_t err = 0;
    m_module = ZyPort::LoadLibraryFile(path.c_str(), &err);
    if (m_module == nullptr) {
        if (error != nullptr)
            *error = "cannot load " + path + " (error " + std::to_string(err) + ")";
        return false;
    }
    const bool ok = BindExports(m_module, error);
    // Unloading here means that a module handle kept after Load has all its exports bound.
    if (!ok)
        Unload();
    return ok;
}

void CEngineLoader::Unload()
{
    if (m_module == nullptr)
        return;
    uint32_t err = 0;
    ZyPort::FreeLibraryHandle(m_module, &err);
    m_module = nullptr;
    ClearExports();
}
