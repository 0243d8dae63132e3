#include "LibraryCopy.h"

#include <algorithm>
#include <iterator>

#include "EngineLoader.h"
#include "ZyPort/AsciiCase.h"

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
    const fs::path library(libraryPath);
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder for a copy of the filter library: " + ec.message();
        return false;
    }
    m_folder = temp / ("zype-host-" + UniqueSuffix());
    if (!fs::create_directory(m_folder, ec)) {
        error = "cannot make " + m_folder.string() + ": " + ec.message();
        m_folder.clear();
        return false;
    }
    const fs::path from = library.parent_path();
    const std::string names[] = {library.filename().string(), "ZyQelDbg.dll", "Zidarir.dll"};
    for (const std::string &name : names) {
        if (!fs::copy_file(from / name, m_folder / name, ec)) {
            error = "cannot copy " + (from / name).string() + " to " + m_folder.string() + ": " +
                    ec.message();
            return false;
        }
    }
    // The folder may change while it is listed (other programs' files come and
    // go): the iterator advances without throwing, and a file that is gone by
    // the time it would be copied is skipped.
    fs::directory_iterator it(from, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        const fs::path name = entry.path().filename();
        if (std::find(std::begin(names), std::end(names), name.string()) != std::end(names))
            continue;
        std::error_code linkError;
        const fs::path target = fs::absolute(entry.path(), linkError);
        if (entry.is_directory(linkError))
            fs::create_directory_symlink(target, m_folder / name, linkError);
        else
            fs::create_symlink(target, m_folder / name, linkError);
        std::error_code kindError;
        if (!linkError || !entry.is_regular_file(kindError) ||
            !ZyPort::EqualsNoCase(name.extension().string(), ".ini"))
            continue;
        std::error_code copyError;
        if (!fs::copy_file(entry.path(), m_folder / name, copyError)) {
            std::error_code existsError;
            if (!fs::exists(entry.path(), existsError))
                continue;
            error = "cannot copy " + entry.path().string() + " to " + m_folder.string() + ": " +
                    copyError.message();
            return false;
        }
    }
    if (ec) {
        error = "cannot list " + from.string() + ": " + ec.message();
        return false;
    }
    m_library = m_folder / library.filename();
    return true;
}
