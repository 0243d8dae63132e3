#include "StateFolder.h"

#include <cstdint>
#include <cstdio>

#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"

namespace {

std::string &Chosen()
{
    static std::string folder;
    return folder;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The text before the last separator ("" when there is none).
std::string Parent(std::string path)
{
    while (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string Joined(const std::string &folder, const std::string &name)
{
    if (folder.empty() || IsSeparator(folder.back()))
        return folder + name;
    return folder + ZyPort::PathSeparator() + name;
}

} // namespace

std::string DefaultStateFolder(const std::string &programPath)
{
    const std::string prefix = Parent(Parent(programPath));
    const char sep = ZyPort::PathSeparator();
    const std::string tail = std::string("var") + sep + "lib" + sep + "zype";
    // The system's own prefix keeps its state under /var, as the package does.
    if (prefix == "/usr" || prefix.empty())
        return std::string(1, sep) + tail;
    return Joined(prefix, tail);
}

void UseStateFolder(std::string folder) { Chosen() = std::move(folder); }

const std::string &StateFolder()
{
    std::string &folder = Chosen();
    if (folder.empty()) {
        uint32_t error = 0;
        folder = DefaultStateFolder(ZyPort::GetModuleFilePath(nullptr, &error));
    }
    return folder;
}

bool PrepareStateFolder(std::string &reason)
{
    if (ZyPort::EnsureStateFolder(StateFolder(), reason))
        return true;
    reason = "the state folder " + StateFolder() + " " + reason;
    return false;
}

bool CheckStatsFolder(const std::string &folder, std::string &reason)
{
    if (ZyPort::CheckOwnFolder(folder, reason))
        return true;
    reason = "the --stats folder " + folder + " " + reason;
    return false;
}

bool PrepareStateFolderOnce(int &state, const std::function<void(const std::string &)> &say,
                            const std::string &consequence)
{
    if (state == 0) {
        std::string reason;
        state = PrepareStateFolder(reason) ? 1 : -1;
        if (state < 0)
            say("zype-host: WARNING: " + reason + "; " + consequence);
    }
    return state > 0;
}

std::string StateFileFor(const std::string &configPath, const std::string &suffix)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : configPath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    std::string name = configPath;
    const size_t last = name.find_last_of("/\\:");
    if (last != std::string::npos)
        name.erase(0, last + 1);
    return Joined(StateFolder(), name + "." + hex + suffix);
}
