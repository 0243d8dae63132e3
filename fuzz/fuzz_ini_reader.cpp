// Arbitrary bytes as an INI file read with the private-profile rules of the
// POSIX layer. The first line names what is asked ("section\tkey\tvalue"); the
// rest is the file. Every read must stay inside its buffer and end in NUL,
// and a value written must be read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZyPort/Ini.h"
#include "ZyPort/System.h"

namespace {

std::string Field(std::string &line)
{
    const size_t tab = line.find('\t');
    std::string field = line.substr(0, tab);
    line = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    return field;
}

const std::string &FilePath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("fuzz_ini_" + std::to_string(ZyPort::GetProcessId()) + ".ini"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::atexit([] { std::remove(FilePath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t newline = input.find('\n');
    std::string ask = input.substr(0, newline);
    const std::string content = newline == std::string::npos ? "" : input.substr(newline + 1);
    const std::string section = Field(ask);
    const std::string key = Field(ask);
    const std::string value = Field(ask);
    const char *path = FilePath().c_str();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    // Reads into buffers of several sizes: the copy ends in NUL inside each.
    for (const uint32_t capacity : {1u, 2u, 7u, 64u, 4096u}) {
        char buffer[4096];
        std::memset(buffer, 'x', sizeof buffer);
        const uint32_t copied =
            ZyPort::IniGetString(section.c_str(), key.c_str(), "default", buffer, capacity, path);
        if (copied >= capacity || buffer[copied] != '\0')
            __builtin_trap();
    }
    ZyPort::IniGetInt(section.c_str(), key.c_str(), -5, path);
    ZyPort::IniGetInt(section.c_str(), nullptr, 3, path);

    // A plain value written is read back as written.
    const bool plain = !section.empty() && !key.empty() && value.size() < 1000 &&
                       section.find_first_of(std::string("[]\r\n\0", 5)) == std::string::npos &&
                       key.find_first_of(std::string("=[;\r\n\0", 6)) == std::string::npos &&
                       value.find_first_of(std::string("\r\n\"'\0", 5)) == std::string::npos &&
                       section.front() > ' ' && section.back() > ' ' && key.front() > ' ' &&
                       key.back() > ' ' && key.front() != ';' &&
                       (value.empty() || (value.front() > ' ' && value.back() > ' '));
    uint32_t error = 0;
    if (plain &&
        ZyPort::IniWriteString(section.c_str(), key.c_str(), value.c_str(), path, &error)) {
        char back[1024] = {};
        ZyPort::IniGetString(section.c_str(), key.c_str(), "", back, sizeof back, path);
        if (value != back)
            __builtin_trap();
    }
    return 0;
}
