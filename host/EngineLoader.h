// Loads a private copy of the engine library, with its peers and an INI file,
// from a fresh folder. Each copy is its own module with its own engine, so
// tests in one process never share engine state.
#pragma once

#include <filesystem>
#include <string>

#include "ZyPort/Types.h"
#include "ZypeExports.h"
#include "ZypeUrlF.h"

class CEngineLoader : public ZypeExports {
public:
    // Folder holding the built engine and peers: $ZYPE_BIN_DIR, else the folder
    // of the running program.
    static std::filesystem::path BinaryFolder();

    // Copies the engine, "ZyQelDbg.dll" and "Zidarir.dll" into a new folder and
    // writes "ZyProxy.ini" there with iniText (nothing when empty).
    explicit CEngineLoader(const std::string &iniText = std::string());
    ~CEngineLoader();
    CEngineLoader(const CEngineLoader &) = delete;
    CEngineLoader &operator=(const CEngineLoader &) = delete;

    // Loads the copy and binds the seven exports; false with a reason on failure.
    bool Load(std::string *error = nullptr);
    void Unload();

    const std::filesystem::path &Folder() const { return m_folder; }
    // Removes a peer from the folder before Load (to test a missing library).
    void RemoveFile(const std::string &name);
    void WriteFile(const std::string &name, const std::string &content);

    // Init, Exit, CreateContext, FreeContext, Scan, FreeOutput, Action: ZypeExports.

private:
    std::filesystem::path m_folder;
    ZyPort::ModuleHandle m_module = nullptr;
};

// A name part no other folder of this or another process takes: the process
// id, a count within the process and a random number ("4711-3-2840126612").
std::string UniqueSuffix();

// A fresh, empty temporary folder removed with the object.
class CTempFolder {
public:
    explicit CTempFolder(const std::string &prefix = "zype");
    ~CTempFolder();
    CTempFolder(const CTempFolder &) = delete;
    CTempFolder &operator=(const CTempFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }
    // The path as text with a trailing separator (the form INI folders take).
    std::string FolderText() const;

private:
    std::filesystem::path m_path;
};
