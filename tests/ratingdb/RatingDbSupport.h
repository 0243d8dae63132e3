// Shared by the rating database tests: the test tree beside the program, files
// as bytes, category sets as text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CategoryMap.h"
#include "EngineLoader.h"
#include "RatingDbFormat.h"

// The copy of tests/ratingdb/data beside the test program.
inline std::filesystem::path DataFolder()
{
    return CEngineLoader::BinaryFolder() / "ratingdb-data";
}

inline std::string ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "4A,27 level=1 score=10"; a value the set does not state is "-".
inline std::string Describe(const Zidarir::CategorySet &set)
{
    std::string text;
    for (uint8_t i = 0; i < set.count; ++i)
        text += (i > 0 ? "," : "") + Zidarir::CategoryCodeText(set.codes[i]);
    text += " level=";
    text += (set.flags & Zidarir::kSetHasLevel) != 0 ? std::to_string(set.level) : "-";
    text += " score=";
    text += (set.flags & Zidarir::kSetHasScore) != 0 ? std::to_string(set.score) : "-";
    return text;
}
