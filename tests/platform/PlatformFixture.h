// The engine fixture in platform mode: the test host's platform slots are
// served by a CPlatformStandIn. Contexts made through the fixture are freed,
// and outputs released, before the engine stops (also after a failure).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "PlatformStandIn.h"
#include "ZypePlatform.h"
#include "engine/UrlFilterContext.h"
#include "platform/PavoZyufeCtx.h"

struct PlatformFixture : EngineFixture {
    static constexpr uint32_t kProtocol = 7;
    static constexpr uint32_t kContentSubType = 4;

    // Rating on, category "4A" blocked through group "01", content threshold 50.
    void SetUp() override
    {
        auto &m = host.Main();
        m.dwEnableServerLookup = 1;
        m.dwEnableCategoryChk = 1;
        std::strcpy(m.szBlockCategoryGroups, "01");
        host.AddCategory("4A", "Gambling");
        host.AddGroup("01", "Risky", "4A");
        host.SetContentScan(50);
    }

    void TearDown() override
    {
        for (ZypeScanOutput &out : outputs)
            engine.FreeOutput(&out);
        for (ZypxContext ctx : contexts)
            engine.FreeContext(ctx);
        Stop();
    }

    // reload 1: the configuration is read again first (a test's changes take effect).
    ZypxContext Create(uint32_t subType = kContentSubType, uint32_t reload = 0)
    {
        ZypeContextParam param{kProtocol, reload, subType};
        ZypxContext ctx = engine.CreateContext(&param);
        if (ctx != ZYPX_INVALID_CONTEXT)
            contexts.push_back(ctx);
        return ctx;
    }

    int32_t Free(ZypxContext ctx)
    {
        std::erase(contexts, ctx);
        return engine.FreeContext(ctx);
    }

    static CPavoZyufeCtx &Pavo(ZypxContext ctx)
    {
        return *CPavoZyufeCtx::From(static_cast<CUrlFilterContext *>(ctx));
    }

    // A URL scan; out receives the record (released at tear-down).
    int32_t ScanUrl(ZypxContext ctx, const std::string &url, ZypeScanOutput *&out,
                    const char *userAgent = "TestAgent/1.0", uint32_t requestFlag = 0)
    {
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        std::strncpy(request->szUrl, url.c_str(), sizeof(request->szUrl) - 1);
        std::strncpy(request->szUserAgent, userAgent, sizeof(request->szUserAgent) - 1);
        request->dwRequestFlag = requestFlag;
        return Send(ctx, ZYPE_CONTENT_URL, request.get(), sizeof(ZypeUrlRequest), out);
    }

    const ZypeURLFilterOutput &UrlRecord(const ZypeScanOutput *out) const
    {
        return *static_cast<const ZypeURLFilterOutput *>(out->data);
    }

    // A piece of content (kinds 11 to 14).
    int32_t Add(ZypxContext ctx, uint32_t kind, const std::string &data)
    {
        ZypeScanOutput *out = nullptr;
        return Send(ctx, kind, data.data(), static_cast<uint32_t>(data.size()), out);
    }

    // The content scan (kind 4) with an optional block; out is null-data when no record.
    int32_t ScanContent(ZypxContext ctx, ZypeScanOutput *&out, const void *block = nullptr,
                        uint32_t length = 0)
    {
        return Send(ctx, ZYPE_CONTENT_SCAN, block, length, out);
    }

    int32_t Send(ZypxContext ctx, uint32_t type, const void *block, uint32_t length,
                 ZypeScanOutput *&out)
    {
        outputs.push_back(ZypeScanOutput{0, nullptr});
        out = &outputs.back();
        ZypeScanInput input{type, ZYPE_RESOURCE_MEMBLOCK, length, 0, const_cast<void *>(block)};
        return engine.Scan(ctx, &input, out);
    }

    // The stand-in's journal with the interfaces renumbered in order of
    // appearance (#1 is the first interface seen since the last ClearRecords).
    std::vector<std::string> Journal() const
    {
        std::vector<std::string> journal = platform.Journal();
        std::map<std::string, std::string> numbers;
        for (std::string &entry : journal) {
            const size_t hash = entry.find('#');
            if (hash == std::string::npos)
                continue;
            const size_t end = std::min(entry.find(' ', hash), entry.size());
            const std::string number = entry.substr(hash + 1, end - hash - 1);
            if (number == "0")
                continue; // no interface
            const auto it = numbers.try_emplace(number, std::to_string(numbers.size() + 1)).first;
            entry.replace(hash + 1, number.size(), it->second);
        }
        return journal;
    }

    CPlatformStandIn platform{host};
    std::vector<ZypxContext> contexts;
    std::deque<ZypeScanOutput> outputs; // stable addresses
};

// The raw texts of the written lines. A message that ends in a line break
// leaves its source and line on a row of their own (" - Source(n)").
inline std::vector<std::string> RawTexts(const CLogCapture &log)
{
    std::vector<std::string> texts;
    for (const auto &line : log.Lines())
        texts.push_back(line.strText);
    return texts;
}

// The messages ending in a line break that contain the text, each with the
// source named on the row after it.
inline std::vector<std::pair<std::string, std::string>> BrokenMessages(const CLogCapture &log,
                                                                       const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> found;
    const auto texts = RawTexts(log);
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        const std::string &next = texts[i + 1];
        if (texts[i].find(text) == std::string::npos || next.rfind(" - ", 0) != 0)
            continue;
        const size_t open = texts[i].find("> ");
        found.emplace_back(texts[i].substr(open == std::string::npos ? 0 : open + 2),
                           next.substr(3, next.find('(') - 3));
    }
    return found;
}
