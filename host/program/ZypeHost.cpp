// zype-host: loads the filter library beside it as a proxy would, hands it a
// configuration and prints the verdict of every URL it is given (arguments, or
// one URL per line on standard input).
//
//   zype-host [--config FILE] [URL...]
//   zype-host [--config FILE] --squid-acl
//
// Each verdict is one line: PASS or BLOCK, the reason bits, the category code,
// the category group id and the URL. The exit code is 0, or 1 when the library
// cannot be loaded or initialised.
//
// With --squid-acl it is an external ACL helper of Squid that matches blocked
// URLs: each input line is "[channel-ID ]URL [...]" (external_acl_type with
// %URI, any concurrency); the answer is "[channel-ID ]OK message=..." when the
// URL is blocked and "[channel-ID ]ERR" when it passes:
//
//   external_acl_type zype concurrency=10 %URI /path/to/zype-host --squid-acl
//   acl zype_blocked external zype
//   http_access deny zype_blocked
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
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
    const std::string path =
        ZyPort::SplitDriveAndFolder(self) + ZyPort::SharedLibraryFileName("ZypeUrlF");
    ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(path.c_str(), &code);
    if (module == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(code) + ")";
        return nullptr;
    }
    if (!(Bind(module, "ZypeInit", api.Init) && Bind(module, "ZypeExit", api.Exit) &&
          Bind(module, "ZypeCreateContext", api.CreateContext) &&
          Bind(module, "ZypeFreeContext", api.FreeContext) && Bind(module, "ZypeScan", api.Scan) &&
          Bind(module, "ZypeFreeOutput", api.FreeOutput))) {
        error = path + " lacks an export";
        ZyPort::FreeLibraryHandle(module, &code);
        return nullptr;
    }
    return module;
}

struct Verdict {
    bool ok = false; // a record was produced
    int32_t code = ZYPE_OK;
    uint32_t verdict = 0;
    uint32_t reason = 0;
    std::string category;
    std::string group;
};

Verdict Rate(const EngineApi &api, ZypxContext ctx, const std::string &url)
{
    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    url.copy(request->szUrl, sizeof(request->szUrl) - 1);
    std::strcpy(request->szUserAgent, "zype-host");
    ZypeScanInput input{ZYPE_CONTENT_URL, ZYPE_RESOURCE_MEMBLOCK, sizeof(ZypeUrlRequest), 0,
                        request.get()};
    ZypeScanOutput output{0, nullptr};
    Verdict v;
    v.code = api.Scan(ctx, &input, &output);
    if (v.code != ZYPE_OK || output.data == nullptr)
        return v;
    const auto *record = static_cast<const ZypeURLFilterOutput *>(output.data);
    v.ok = true;
    v.verdict = record->dwVerdict;
    v.reason = record->dwReason;
    v.category = record->szCategoryCode[0] ? record->szCategoryCode : "-";
    v.group = record->szCategoryGroupId[0] ? record->szCategoryGroupId : "-";
    api.FreeOutput(ctx, &output);
    return v;
}

void Judge(const EngineApi &api, ZypxContext ctx, const std::string &url)
{
    const Verdict v = Rate(api, ctx, url);
    if (!v.ok) {
        std::printf("ERROR %ld %s\n", static_cast<long>(v.code), url.c_str());
        return;
    }
    std::printf("%s reason=%lu code=%s group=%s %s\n", v.verdict != 0 ? "BLOCK" : "PASS",
                static_cast<unsigned long>(v.reason), v.category.c_str(), v.group.c_str(),
                url.c_str());
}

// One request line of Squid's external ACL protocol.
void AnswerSquid(const EngineApi &api, ZypxContext ctx, const std::string &line)
{
    std::istringstream words(line);
    std::string first;
    std::string url;
    words >> first;
    std::string channel;
    if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos) {
        channel = first + " ";
        words >> url;
    } else {
        url = first;
    }
    const Verdict v = url.empty() ? Verdict{} : Rate(api, ctx, url);
    if (v.ok && v.verdict != 0)
        std::printf("%sOK message=\"reason=%lu code=%s group=%s\"\n", channel.c_str(),
                    static_cast<unsigned long>(v.reason), v.category.c_str(), v.group.c_str());
    else
        std::printf("%sERR\n", channel.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    std::string configFile;
    std::vector<std::string> urls;
    bool squid = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            configFile = argv[++i];
        else if (arg == "--squid-acl")
            squid = true;
        else if (arg == "--help" || arg == "-h") {
            std::printf("usage: zype-host [--config FILE] [URL...]\n"
                        "       zype-host [--config FILE] --squid-acl\n");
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
            if (squid || urls.empty()) {
                for (std::string line; std::getline(std::cin, line);) {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    if (squid)
                        AnswerSquid(api, ctx, line);
                    else if (!line.empty())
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
