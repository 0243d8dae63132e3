#include "ZyPort/Idna.h"

#include <cstdlib>
#include <idn2.h>

namespace ZyPort {

bool HostToAscii(std::string_view host, std::string &ascii, std::string &error)
{
    const std::string text(host);
    if (text.find('\0') != std::string::npos) {
        error = "the host holds a NUL";
        return false;
    }
    char *out = nullptr;
    const int rc = idn2_to_ascii_8z(text.c_str(), &out, IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
        error = idn2_strerror(rc);
        return false;
    }
    ascii.assign(out);
    idn2_free(out);
    return true;
}

} // namespace ZyPort
