// A private copy of the filter library and its two peers in a fresh temporary
// folder. The engine is one instance per loaded library, so every copy loaded
// beside the others is an engine of its own, with its own configuration,
// while the rating database file it opens is the same file for all.
#pragma once

#include <filesystem>
#include <string>

class LibraryCopy {
public:
    LibraryCopy() = default;
    ~LibraryCopy();
    LibraryCopy(const LibraryCopy &) = delete;
    LibraryCopy &operator=(const LibraryCopy &) = delete;

    // Copies the library at `libraryPath`, "ZyQelDbg.dll", "Zidarir.dll" and a
    // "ZyProxy.ini" when there is one from its folder. False with a reason.
    bool Make(const std::string &libraryPath, std::string &error);
    // The copied library (after Make).
    std::string LibraryPath() const { return m_library.string(); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_library;
};
