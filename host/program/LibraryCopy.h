// A private copy of the filter library and its two peers in a folder of its
// own. The engine is one instance per loaded library, so every copy loaded
// beside the others is an engine of its own, with its own configuration,
// while the rating database file it opens is the same file for all.
//
// The libraries read files from their own folder (the rating library's
// control file, named by the configuration, and what it names relative to
// that folder; the debug log's ZyProxy.ini). Every other entry of the
// original folder therefore appears in the copy's folder as a symbolic link,
// so the copy reads them as they are now; where the system makes no link
// (Windows without the privilege), the ".ini" files are copied instead, as
// they are at the start.
//
// Copies live in "copies/" of the user's private temporary folder
// ("zype-<user>", owner-only), each in "<pid>-<unique>/". The copy's library
// file carries a shared mark (ZyPort/FileMark.h) for as long as its owner
// lives: the copy goes with the object, and a copy whose owner was killed is
// swept by the next Make of any process of the user (its process is gone and
// no mark is held, so no live process can use it, whatever the process id
// names today).
#pragma once

#include <filesystem>
#include <string>

#include "ZyPort/FileMark.h"

class LibraryCopy {
public:
    LibraryCopy() = default;
    ~LibraryCopy() { Remove(); }
    LibraryCopy(const LibraryCopy &) = delete;
    LibraryCopy &operator=(const LibraryCopy &) = delete;

    // Copies the library at `libraryPath`, "ZyQelDbg.dll" and "Zidarir.dll"
    // from its folder and links the folder's other entries; first sweeps the
    // copies whose owners are gone. False with a reason, and nothing left.
    bool Make(const std::string &libraryPath, std::string &error);
    // The copied library (after Make).
    std::string LibraryPath() const { return m_library.string(); }
    bool Made() const { return !m_library.empty(); }
    // Removes the copy (its library must not be loaded any more).
    void Remove();

    // The folder that holds every copy of the user; empty with a reason when
    // the private folder cannot be had.
    static std::filesystem::path CopiesFolder(std::string &error);
    // Removes the copies in `folder` whose owners are gone.
    static void Sweep(const std::filesystem::path &folder, const std::string &libraryName);

private:
    bool Fill(const std::filesystem::path &library, std::string &error);

    std::filesystem::path m_folder;
    std::filesystem::path m_library;
    ZyPort::FileMark m_mark;
};
