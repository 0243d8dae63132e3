// Random texts over a small alphabet, so that random patterns and texts meet often.
#pragma once

#include <random>
#include <string>
#include <string_view>

inline std::string RandomText(std::mt19937 &random, std::string_view alphabet, size_t maxLength)
{
    std::string text(std::uniform_int_distribution<size_t>(0, maxLength)(random), ' ');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (char &c : text)
        c = alphabet[pick(random)];
    return text;
}
