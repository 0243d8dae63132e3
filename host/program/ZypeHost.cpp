// zype-host: loads the filter library beside it as a proxy would, hands it a
// configuration and prints the verdict of every URL it is given (arguments, or
// one URL per line on standard input).
//
//   zype-host [--config FILE] [URL...]
//
// Each verdict is one line: PASS or BLOCK, the reason bits, the category code,
// the category group id and the URL. The exit code is 0, or 1 when the library
// cannot be loaded or initialised.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DefaultConfiguration.h"
#include "TestHost.h"
#include "ZyPort/Module.h"
#include "ZypeUrlF.h"

namespace {

struct EngineApi {
    ZypeInitFn Init = nullptr;
    ZypeExitFn Exit = nullptr;
    ZypeCreateContextFn CreateContext = nullptr;
    ZypeFreeContextFn FreeContext = nullptr;
    ZypeScanFn Scan = nullptr;
    ZypeFreeOutputFn FreeOutput = nullptr;
};

template <typename Fn>
bool Bind(ZyPort::ModuleHandle module, const char *name, Fn &target)
{
    uint32_t error = 0;
    target = reinterpret_cast<Fn>(ZyPort::GetProcAddr(module, name, &error));
    return target != nullptr;
}

// The library is loaded by full path from the program's own folder.
ZyPort::ModuleHandle LoadEngine(EngineApi &api, std::string &error)
{
    uint32_t code = 0;
    const std::string self = ZyPort::GetModuleFilePath(ZyPort::GetOwnModule(), &code);
    const std::string path = ZyPort::SplitDriveAndFolder(self) + ZyPort::SharedLibraryFileName("ZypeUrlF");
    ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(path.c_str(), &code);
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(code) + ")";
        return nullptr;
    }
    if (!(Bind(module, "ZypeInit", api.Init) && Bind(module, "ZypeExit", api.Exit) &&
          Bind(module, "ZypeCreateContext", api.CreateContext) && Bind(module, "ZypeFreeContext", api.FreeContext) &&
          Bind(module, "ZypeScan", api.Scan) && Bind(module, "ZypeFreeOutput", api.FreeOutput))) {
        error = path + " lacks an export";
        ZyPort::FreeLibraryHandle(module, &code);
        return nullptr;
    }
    return module;
}

void Judge(const EngineApi &api, ZypxContext ctx, const std::string &url)
{
    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    url.copy(request->szUrl, sizeof(request->szUrl) - 1);
    std::strcpy(request->szUserAgent, "zype-host");
    ZypeScanInput input{ZYPE_CONTENT_URL, ZYPE_RESOURCE_MEMBLOCK, sizeof(ZypeUrlRequest), 0, request.get()};
    ZypeScanOutput output{0, nullptr};
    const int32_t r = api.Scan(ctx, &input, &output);
    if (r != ZYPE_OK || output.data == nullptr) {
        std::printf("ERROR %ld %s\n", static_cast<long>(r), url.c_str());
        return;
    }
    const auto *record = static_cast<const ZypeURLFilterOutput *>(output.data);
    std::printf("%s reason=%lu code=%s group=%s %s\n", record->dwVerdict != 0 ? "BLOCK" : "PASS",
                static_cast<unsigned long>(record->dwReason), record->szCategoryCode[0] ? record->szCategoryCode : "-",
                record->szCategoryGroupId[0] ? record->szCategoryGroupId : "-", url.c_str());
    api.FreeOutput(ctx, &output);
}

} // namespace

int main(int argc, char **argv)
{
    std::string configFile;
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            configFile = argv[++i];
        else if (arg == "--help" || arg == "-h") {
            std::printf("usage: zype-host [--config FILE] [URL...]\n");
            return 0;
        } else
            urls.push_back(arg);
    }

    CTestHost host;
    std::string error;
    const bool described = configFile.empty() ? host.LoadDescription(kDefaultDescription, &error)
                                              : host.LoadDescriptionFile(configFile, &error);
    if (!described) {
        std::fprintf(stderr, "zype-host: configuration: %s\n", error.c_str());
        return 1;
    }

    EngineApi api;
    ZyPort::ModuleHandle module = LoadEngine(api, error);
    if (module == nullptr) {
        std::fprintf(stderr, "zype-host: %s\n", error.c_str());
        return 1;
    }
    const int32_t init = api.Init(host.Param());
    int status = 0;
    if (init != ZYPE_OK) {
        std::fprintf(stderr, "zype-host: ZypeInit returned %ld\n", static_cast<long>(init));
        status = 1;
    } else {
        ZypeContextParam param{0, 0, 0};
        ZypxContext ctx = api.CreateContext(&param);
        if (ctx == ZYPX_INVALID_CONTEXT) {
            std::fprintf(stderr, "zype-host: no scan context\n");
            status = 1;
        } else {
            if (urls.empty()) {
                for (std::string line; std::getline(std::cin, line);) {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    if (!line.empty())
                        Judge(api, ctx, line);
                    std::fflush(stdout);
                }
            } else {
                for (const auto &url : urls)
                    Judge(api, ctx, url);
            }
            api.FreeContext(ctx);
        }
    }
    api.Exit();
    uint32_t code = 0;
    ZyPort::FreeLibraryHandle(module, &code);
    return status;
}
