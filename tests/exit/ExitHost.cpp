// A host that ends its process while its threads still scan, without ZypeExit,
// as a proxy service does that stops or dies in its own shutdown.
//
//   exit_host MODE FOLDER
//
// Loads the engine from FOLDER (with whatever peers and "ZyProxy.ini" lie
// beside it), initialises it, starts eight threads that scan without end, each
// on a context of its own, and once every thread has scanned prints "ending"
// and ends the process with status 0 by MODE: "exit" (exit(0) from the main
// thread), "return" (a return from main) or "system" (the system's own process
// end, ExitProcess on Windows). The engine stays loaded, the host's callbacks
// stay valid and no thread is joined, as in a host that loaded a plug-in for
// its whole life. Any other end (a status other than 0, a signal, a hang) is
// the engine's.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EmbeddedHost.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZypeExports.h"

namespace {

constexpr int kThreads = 8;
constexpr int kEntries = 100;
constexpr int kStartLimitMs = 60000;

// Alive until the process ends: the host of a plug-in never lets it go.
ZypeExports g_engine;
CEmbeddedHost *g_pHost = nullptr;
std::atomic<uint64_t> g_scanned[kThreads];

int Fail(const std::string &why)
{
    std::fprintf(stderr, "exit_host: %s\n", why.c_str());
    return 2;
}

// Scans without end on a context of its own; each URL on neither list.
void Scan(int index)
{
    ZypeContextParam param{1, 0, 0};
    const ZypxContext ctx = g_engine.CreateContext(&param);
    if (ctx == ZYPX_INVALID_CONTEXT)
        return;
    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    for (uint64_t n = 0;; ++n) {
        std::snprintf(request->szUrl, sizeof request->szUrl,
                      "http://www.news%d.example/2024/%llu/story.html?ref=home", index,
                      static_cast<unsigned long long>(n % 1000));
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        ZypeScanOutput out{0, nullptr};
        if (g_engine.Scan(ctx, &input, &out) == ZYPE_OK)
            g_engine.FreeOutput(ctx, &out);
        g_scanned[index].fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return Fail("usage: exit_host exit|return|system FOLDER");
    const std::string mode = argv[1];
    if (mode != "exit" && mode != "return" && mode != "system")
        return Fail("unknown mode " + mode);
    const std::string path =
        std::string(argv[2]) + ZyPort::PathSeparator() + ZyPort::SharedLibraryFileName("ZypeUrlF");
    uint32_t error = 0;
    const ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(path.c_str(), &error);
    std::string why;
    if (module == nullptr)
        return Fail("cannot load " + path + " (error " + std::to_string(error) + ")");
    if (!g_engine.BindExports(module, &why))
        return Fail(why);

    g_pHost = new CEmbeddedHost;
    g_pHost->Main().dwEnableServerLookup = 0;
    g_pHost->AddCategory("UD", "User defined");
    g_pHost->AddGroup("01", "Blocked", "UD");
    std::vector<std::string> white, black;
    for (int i = 0; i < kEntries; ++i) {
        white.push_back("*.white" + std::to_string(i) + ".example/*");
        black.push_back("http://black" + std::to_string(i) + ".example/*");
    }
    g_pHost->SetWhitelist(white);
    g_pHost->SetBlacklist(black);
    if (g_engine.Init(g_pHost->Param()) != ZYPE_OK)
        return Fail("ZypeInit failed");

    for (int i = 0; i < kThreads; ++i)
        std::thread(Scan, i).detach();
    for (int waited = 0;; waited += 10) {
        bool all = true;
        for (const auto &count : g_scanned)
            all = all && count.load(std::memory_order_relaxed) >= 100;
        if (all)
            break;
        if (waited >= kStartLimitMs)
            return Fail("the scanning threads did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("ending\n");
    std::fflush(stdout);
    if (mode == "exit")
        std::exit(0);
    if (mode == "system")
        ZyPort::EndProcess(0);
    return 0;
}
