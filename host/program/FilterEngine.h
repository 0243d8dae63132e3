// The filter library as zype-host uses it: loaded by full path, one scan
// context, one URL at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "VerdictWords.h"
#include "ZyPort/Types.h"
#include "ZypeExports.h"
#include "ZypeUrlF.h"

class FilterEngine {
public:
    FilterEngine();
    ~FilterEngine();
    FilterEngine(const FilterEngine &) = delete;
    FilterEngine &operator=(const FilterEngine &) = delete;

    // Loads the library from the program's folder, or from "../lib/zype/" beside
    // it (an installed program), and binds its exports. False with the system's
    // words in `error`.
    bool Load(std::string &error);
    // Loads the library at `path` (a private copy, say).
    bool Load(const std::string &path, std::string &error);
    // Where Load(error) loads the library from.
    static std::string LibraryPath();
    // ZypeInit with the host's block, then one scan context.
    bool Start(ZypeHostParam *param, std::string &error);
    bool Started() const { return m_context != ZYPX_INVALID_CONTEXT; }
    // Makes the library reread the host's configuration: the scan context is
    // replaced by one created with the reload flag. (Action 300 would reload
    // too, but it also opens the machine-wide action section, which belongs to
    // whichever process created it.) False when the library failed; the old
    // context then stays.
    bool Reload();
    // The verdict of one URL; a URL longer than the library takes is not cut
    // but answered as too long without asking the library.
    HostVerdict Judge(std::string_view url);
    void Stop();

private:
    ZypeExports m_api;
    ZyPort::ModuleHandle m_module = nullptr;
    bool m_bInitialised = false;
    ZypxContext m_context = ZYPX_INVALID_CONTEXT;
    std::unique_ptr<ZypeUrlRequest> m_request;
};
