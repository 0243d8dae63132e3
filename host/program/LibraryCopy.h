// A private copy of the filter library and its two peers in a fresh temporary
// folder. The engine is one instance per loaded library, so every copy loaded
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
#pragma once

#include <filesystem>
#include <string>

class LibraryCopy {
public:
    LibraryCopy() = default;
    ~LibraryCopy();
    LibraryCopy(const LibraryCopy &) = delete;
    LibraryCopy &operator=(const LibraryCopy &) = delete;

    // Copies the library at `libraryPath`, "ZyQelDbg.dll" and "Zidarir.dll"
    // from its folder and links the folder's other entries. False with a reason.
    bool Make(const std::string &libraryPath, std::string &error);
    // The copied library (after Make).
    std::string LibraryPath() const { return m_library.string(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_library;
};
