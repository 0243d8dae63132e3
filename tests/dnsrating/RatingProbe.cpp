// rating-probe CONTROL OPTION... -- STEP...: loads the rating library beside
// the program, starts it with the control file CONTROL, sets the options and
// runs the steps in order, one line of output a rating:
//   HOST/PATH status=N source=N categories=4a,27 score=N
// Options: server=HOST:PORT protocol=1|3 timeout=MS cache=N life=S
//          proxy=HOST:PORT[:USER:PASSWORD]
// Steps:   HOST/PATH (a rating), purge, sleep=MS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RatingLibrary.h"
#include "ZyPort/Module.h"
#include "ZyPort/Sync.h"

namespace {

// Turns the command line into calls on the rating library and prints what comes back. Run loads
// and starts the library, applies the options up to "--", then carries out the steps after it
// against that same instance, so a later rating can show the effect of an earlier one, a purge or
// a pause. Option values are cut apart at their colons and copied into the fixed-size fields of
// the library's structures.
template <size_t N>
void CopyText(char (&field)[N], const std::string &text)
{
    // snprintf cuts text that is too long to N - 1 characters and still terminates it.
    std::snprintf(field, N, "%s", text.c_str());
}

std::string Take(std::string &rest)
{
    // Without a colon the whole text is the head and the rest becomes empty, so further calls
    // yield empty fields.
    const size_t colon = rest.find(':');
    std::string head = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    return head;
}

int Run(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: rating-probe CONTROL OPTION... -- STEP...\n", stderr);
        return 2;
    }
    uint32_t error = 0;
    // The library's file name is appended directly, so the folder must keep its trailing
    // separator.
    const std::string folder =
        ZyPort::SplitDriveAndFolder(ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &error));
    RatingLibrary library;
    std::string why;
    if (!library.Load(folder + "Zidarir.dll", &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (library.Start(argv[1]) <= 0) {
        std::fputs("the rating library did not start\n", stderr);
        return 1;
    }
    int next = 2;
    // Stops on "--", which the next loop's ++next steps over. Without "--" next equals argc and no
    // step runs.
    for (; next < argc && std::strcmp(argv[next], "--") != 0; ++next) {
        const std::string option = argv[next];
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
        int32_t status = 0;
        if (key == "server") {
            ZY_UF_SERVER_INFO server{};
            CopyText(server.szServer, Take(value));
            server.ui16Port = static_cast<uint16_t>(std::atoi(value.c_str()));
            status = library.SetOption(ZY_UF_OPTION_SERVER, &server, sizeof server);
        } else if (key == "proxy") {
            ZY_UF_PROXY_INFO proxy{};
            proxy.dwEnable = 1;
            CopyText(proxy.szServer, Take(value));
            proxy.ui16Port = static_cast<uint16_t>(std::atoi(Take(value).c_str()));
            CopyText(proxy.szUser, Take(value));
            // The password is whatever remains, so it may hold colons: "h:8080:u:a:b" gives user
            // "u" and password "a:b".
            CopyText(proxy.szPassword, value);
            status = library.SetOption(ZY_UF_OPTION_PROXY, &proxy, sizeof proxy);
        } else {
            const uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            // An unknown key gets id 0, which is refused below without asking the library.
            const uint32_t id = key == "protocol"  ? ZY_UF_OPTION_PROTOCOL
                                : key == "timeout" ? ZY_UF_OPTION_TIMEOUT
                                : key == "cache"   ? ZY_UF_OPTION_CACHE_SIZE
                                : key == "life"    ? ZY_UF_OPTION_CACHE_LIFE
                                                   : 0;
            status = id == 0 ? 0 : library.SetOption(id, &number, sizeof number);
        }
        if (status <= 0) {
            std::fprintf(stderr, "option %s refused (%d)\n", option.c_str(), status);
            return 1;
        }
    }
    for (++next; next < argc; ++next) {
        const std::string step = argv[next];
        // The step words are compared first, so a host called "purge" has to be written "purge/"
        // to be rated.
        if (step == "purge") {
            std::printf("purge status=%d\n", library.Purge());
        } else if (step.rfind("sleep=", 0) == 0) {
            ZyPort::SleepMs(static_cast<uint32_t>(std::strtoul(step.c_str() + 6, nullptr, 10)));
        } else {
            const size_t slash = step.find('/');
            const std::string host = step.substr(0, slash);
            // The path keeps its leading slash: "a.example/x" gives "/x", and a bare host gives
            // "/".
            const std::string path = slash == std::string::npos ? "/" : step.substr(slash);
            ZY_UF_RATING_RESULT result{};
            const int32_t status = library.Rate(host, path, result);
            std::string categories;
            // The count comes from the library, so the array size bounds the loop too.
            for (uint32_t i = 0; i < result.dwCategoryCount && i < ZY_UF_MAX_CATEGORIES; ++i) {
                char code[4];
                // Going through uint8_t keeps codes from 80 up at two digits; a negative char
                // would widen to ffffff80 and be cut to fit code.
                std::snprintf(code, sizeof code, "%02x",
                              static_cast<unsigned>(static_cast<uint8_t>(result.ai8Categories[i])));
                categories += (i == 0 ? "" : ",") + std::string(code);
            }
            std::printf("%s status=%d source=%u categories=%s score=%u\n", step.c_str(), status,
                        result.dwFlags & 0xFFu, categories.c_str(), result.ui8CredScore);
        }
        // Shows each line before a following sleep even when the output is a pipe.
        std::fflush(stdout);
    }
    library.Stop();
    // The exit code does not reflect the ratings; a failed one shows only in its status field.
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rating-probe: %s\n", e.what());
        return 1;
    }
}
