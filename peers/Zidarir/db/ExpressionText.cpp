#include "Expressions.h"

#include "ZyPort/HexDigit.h"

namespace Zidarir {

std::string ExpressionText(std::string_view host, std::string_view path)
{
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    std::string text(host);
    text.reserve(host.size() + path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%' && i + 2 < path.size() && ZyPort::HexDigitValue(path[i + 1]) >= 0 &&
            ZyPort::HexDigitValue(path[i + 2]) >= 0) {
            const char decoded = static_cast<char>(ZyPort::HexDigitValue(path[i + 1]) * 16 +
                                                   ZyPort::HexDigitValue(path[i + 2]));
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
