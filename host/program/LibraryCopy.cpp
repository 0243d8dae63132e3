#include "LibraryCopy.h"

#include <atomic>
#include <random>

#include "ZyPort/System.h"

namespace fs = std::filesystem;

LibraryCopy::~LibraryCopy()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

bool LibraryCopy::Make(const std::string &libraryPath, std::string &error)
{
    static std::atomic<unsigned> counter{0};
    const fs::path library(libraryPath);
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder for a copy of the filter library: " + ec.message();
        return false;
    }
    m_folder = temp / ("zype-host-" + std::to_string(ZyPort::GetProcessId()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(std::random_device{}()));
    if (!fs::create_directory(m_folder, ec)) {
        error = "cannot make " + m_folder.string() + ": " + ec.message();
        m_folder.clear();
        return false;
    }
    const fs::path from = library.parent_path();
    for (const std::string &name : {library.filename().string(), std::string("ZyQelDbg.dll"),
                                    std::string("Zidarir.dll"), std::string("ZyProxy.ini")}) {
        if (name == "ZyProxy.ini" && !fs::exists(from / name, ec))
            continue;
        if (!fs::copy_file(from / name, m_folder / name, ec)) {
            error = "cannot copy " + (from / name).string() + " to " + m_folder.string() + ": " +
                    ec.message();
            return false;
        }
    }
    m_library = m_folder / library.filename();
    return true;
}
