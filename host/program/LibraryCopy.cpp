#include "LibraryCopy.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "EngineLoader.h"
#include "ZyPort/AsciiCase.h"
#include "ZyPort/File.h"
#include "ZyPort/FileCopy.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace fs = std::filesystem;

namespace {

// The owner's process id at the start of a copy's folder name; 0 when the
// name is none of ours.
uint32_t OwnerOf(const std::string &name)
{
    char *end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str(), &end, 10);
    return end != name.c_str() && *end == '-' ? static_cast<uint32_t>(pid) : 0;
}

bool EnsureFolder(const std::string &path, std::string &error)
{
    uint32_t code = 0;
    if (ZyPort::EnsurePrivateFolder(path.c_str(), &code))
        return true;
    error = "the private folder " + path +
            " cannot be used (it must be a folder of this user, not a link; others' folders "
            "are refused): no copy of the filter library is made";
    return false;
}

} // namespace

fs::path LibraryCopy::CopiesFolder(std::string &error)
{
    const std::string user =
        ZyPort::TemporaryFolderPath() + "zype-" + std::to_string(ZyPort::CurrentUserId());
    const std::string copies = user + ZyPort::PathSeparator() + "copies";
    if (!EnsureFolder(user, error) || !EnsureFolder(copies, error))
        return fs::path();
    return fs::path(copies);
}

void LibraryCopy::Sweep(const fs::path &folder, const std::string &libraryName)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const uint32_t owner = OwnerOf(name);
        // A folder being made has no mark yet, but its owner runs.
        if (owner == 0 || owner == ZyPort::GetProcessId() || ZyPort::IsProcessRunning(owner))
            continue;
        const std::string library = (it->path() / libraryName).string();
        ZyPort::FileMark mark;
        std::error_code existsError;
        if (fs::exists(it->path() / libraryName, existsError) && !mark.TakeOnly(library))
            continue; // a process it forked still uses it
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

bool LibraryCopy::Make(const std::string &libraryPath, std::string &error)
{
    Remove();
    const fs::path library(libraryPath);
    const fs::path copies = CopiesFolder(error);
    if (copies.empty())
        return false;
    Sweep(copies, library.filename().string());
    std::error_code ec;
    m_folder = copies / UniqueSuffix();
    if (!fs::create_directory(m_folder, ec)) {
        error = "cannot make " + m_folder.string() + ": " + ec.message();
        m_folder.clear();
        return false;
    }
    if (!Fill(library, error)) {
        Remove();
        return false;
    }
    return true;
}

bool LibraryCopy::Fill(const fs::path &library, std::string &error)
{
    std::error_code ec;
    const fs::path from = library.parent_path();
    const std::string names[] = {library.filename().string(), "ZyQelDbg.dll", "Zidarir.dll"};
    for (const std::string &name : names) {
        if (!fs::copy_file(from / name, m_folder / name, ec)) {
            error = "cannot copy " + (from / name).string() + " to " + m_folder.string() + ": " +
                    ec.message();
            return false;
        }
    }
    const fs::path copied = m_folder / library.filename();
    if (!m_mark.Share(copied.string())) {
        error = "cannot mark " + copied.string() + " as in use";
        return false;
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
    m_library = copied;
    return true;
}

void LibraryCopy::Remove()
{
    m_mark.Release();
    m_library.clear();
    if (m_folder.empty())
        return;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    m_folder.clear();
}
