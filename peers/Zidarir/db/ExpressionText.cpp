#include "Expressions.h"

namespace Zidarir {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string ExpressionText(std::string_view host, std::string_view path)
{
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    std::string text(host);
    text.reserve(host.size() + path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 &&
            HexValue(path[i + 2]) >= 0) {
            const char decoded =
                static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            // squidGuard leaves an encoded blank as it is.
            if (decoded != ' ') {
                c = decoded;
                i += 2;
            }
        }
        if (c == '/' && !text.empty() && text.back() == '/' && text.size() > host.size())
            continue;
        text.push_back(c);
    }
    return text;
}

} // namespace Zidarir
