// The five shapes of list entries administrators write, for benchmarks:
// entry i of a list, n its distinguishing text.
#pragma once

#include <cstddef>
#include <string>

inline std::string ShapedEntry(size_t i, const std::string &n)
{
    switch (i % 5) {
    case 0:
        return "http://site" + n + ".example/*";
    case 1:
        return "*.domain" + n + ".test/*";
    case 2:
        return "https://shop" + n + ".example*";
    case 3:
        return "http://media" + n + ".example/img/*.jpg";
    default:
        return "*/ads/" + n + "/*";
    }
}
