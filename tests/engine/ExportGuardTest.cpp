// An exception that escapes an engine call at the exported boundary becomes a
// result code, a line at level 256 naming the export and, where the export
// tells the host of its failures, a notification. The out-of-memory case is a
// real failed allocation (this program replaces the global operator new).
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "LogCapture.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "EmbeddedHost.h"
#include "engine/ExportGuard.h"

namespace {

struct Escape {
    const char *name;
    bool notify;
    std::function<int32_t()> call;
    int32_t code;
    const char *line; // the level-256 message; empty: none
};

int32_t Allocates()
{
    FailingAllocator::FailAfter(0);
    const auto text = std::make_unique<std::string>(200, 'x');
    FailingAllocator::Never();
    return static_cast<int32_t>(text->size());
}

TEST(ExportGuard, EscapingExceptionsLeaveALineAndANotification)
{
    const Escape cases[] = {
        {"ZypeScan", true, Allocates, ZYPE_E_NO_MEMORY,
         "Exception escaped ZypeScan(): out of memory"},
        {"ZypeFreeOutput", true, []() -> int32_t { throw std::runtime_error("broken\r\nforged"); },
         ZYPE_E_FAIL, "Exception escaped ZypeFreeOutput(): broken\\x0d\\x0aforged"},
        {"ZypeAction", false, []() -> int32_t { throw 5; }, ZYPE_E_FAIL,
         "Exception escaped ZypeAction(): unknown exception"},
        {"ZypeInit", true, [] { return int32_t{-14}; }, -14, ""},
    };
    CEmbeddedHost host;
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    for (const Escape &c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearRecords();
        log.Clear();
        EXPECT_EQ(RunGuarded(c.name, c.notify ? host.Param() : nullptr, c.call), c.code);
        const auto lines = log.Lines();
        if (*c.line == '\0') {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(host.Notifications().empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].strTag, "!!!");
        EXPECT_EQ(lines[0].strMessage, c.line);
        const auto notes = host.Notifications();
        if (!c.notify) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].dwProtocol, 0u);
        EXPECT_EQ(notes[0].dwModuleId, ZYPE_MODULE_ID);
        EXPECT_EQ(notes[0].lCode, c.code);
    }
}

} // namespace
