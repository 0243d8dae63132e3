// What a ready debug log writes: level gating, the line layout, messages, dumps,
// wide messages, the settings refresh and the session's section.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogFolder.h"
#include "LogLineMatch.h"
#include "ZyCommon/DebugLog.h"
#include "ZyCommon/Utility.h"
#include "ZyPort/System.h"

namespace {

constexpr char kSource[] = "DebugLogTest.cpp";

class DebugLogTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs on a folder
    // that is not ready.
    void SetUp() override { ASSERT_EQ(m_folder.Error(), ""); }
    // Runs while both members still exist. Tests that have already closed the log get false here,
    // which is ignored.
    void TearDown() override { m_log.Uninitialize(); }

    // Writes the same settings to both sections, so the tests that use it do not depend on the
    // kind of session they run in. The file name lets one test keep several logs apart.
    bool Start(uint32_t level, const char *file = "Test")
    {
        m_folder.WriteIni(m_folder.BothSections(level, file));
        return m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0);
    }
    // A message through TraceV, so that any format (even none) can be given.
    bool Log(uint32_t level, const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        const bool written = m_log.TraceV(kSource, 7, level, format, args);
        va_end(args);
        return written;
    }
    // Lines that do not have the normal layout, such as the rows of a dump, come back with
    // bMatched false and empty parts. Tests of such lines read the raw text instead.
    std::vector<LogLineParts> Lines(const char *file = "Test") const
    {
        std::vector<LogLineParts> lines;
        for (const std::string &line : m_folder.ReadLines(file)) {
            lines.push_back(SplitLogLine(line));
        }
        return lines;
    }

    CLogFolder m_folder;
    ZyCommon::DebugLog m_log; // after the folder: closed before it is removed
};

// Pads to at least four digits as the log's process and thread columns do: 26 gives "001a", while
// 74565 gives "12345" and is not cut.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

TEST_F(DebugLogTest, LevelMaskDecidesWhatIsWritten)
{
    struct Case {
        uint32_t mask;
        const char *file;
    };
    // The mask 273 is 256 + 16 + 1 and lets all the tested levels through, 0 lets none. Each mask
    // has its own file, so lines of an earlier round are not counted again.
    for (const Case c :
         {Case{256, "M256"}, Case{273, "M273"}, Case{0, "M0"}, Case{16, "M16"}, Case{1, "M1"}}) {
        ASSERT_TRUE(Start(c.mask, c.file)) << c.mask;
        std::vector<std::string> expected;
        for (const uint32_t level : {1u, 16u, 256u, 17u}) {
            // One common bit is enough. Level 17 (16 + 1) passes the masks 16, 1 and 273 but not
            // 256, since 17 & 256 is 0.
            const bool on = (level & c.mask) != 0;
            // The result tells whether the level passed the mask, so a filtered message returns
            // false. A log switched off by Enable=0 returns true instead, see
            // SwitchedOffLogWritesNothing.
            EXPECT_EQ(m_log.Trace(kSource, 1, level, "level %u", level), on)
                << c.mask << " " << level;
            if (on) {
                expected.push_back("level " + std::to_string(level));
            }
        }
        // Closing here lets the next round start afresh with its own mask and file.
        m_log.Uninitialize();

        std::vector<std::string> written;
        for (const LogLineParts &line : Lines(c.file)) {
            written.push_back(line.strMessage);
            const char *tag = line.strMessage == "level 1"     ? ".w."
                              : line.strMessage == "level 16"  ? "@@@"
                              : line.strMessage == "level 256" ? "!!!"
                                                               : "???";
            EXPECT_EQ(line.strTag, tag) << line.strMessage;
        }
        // Comparing the whole lists checks number and order too: for mask 16 they hold "level 16"
        // and "level 17", in that order.
        EXPECT_EQ(written, expected) << c.mask;
    }
}

TEST_F(DebugLogTest, LineLayout)
{
    ASSERT_TRUE(Start(273));
    // The path has backslashes on each platform the test runs on; the source column must keep only
    // the part after the last one.
    EXPECT_TRUE(m_log.Trace(".\\src\\UrlFilterEngine.cpp", 373, 16, "Whitelist matched"));
    // The raw text is needed for the line end, because ReadLines strips it.
    const std::string raw = m_folder.ReadLog();
    // Must stop the test here: with fewer than two bytes, size() - 2 would wrap around and substr
    // would throw.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");

    const std::vector<LogLineParts> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    const LogLineParts &line = lines[0];
    ASSERT_TRUE(line.bMatched) << raw;
    // Trace is called on the test's own thread, so the ids asked for here are the ones the line
    // must show.
    EXPECT_EQ(line.strProcess, Hex(ZyPort::GetProcessId()));
    EXPECT_EQ(line.strThread, Hex(ZyPort::GetThreadId()));
    EXPECT_EQ(line.strTag, "@@@");
    EXPECT_EQ(line.strLogger, "ZypeURLf");
    EXPECT_EQ(line.strMessage, "Whitelist matched");
    EXPECT_EQ(line.strSource, "UrlFilterEngine.cpp");
    EXPECT_EQ(line.strLine, "373");
}

TEST_F(DebugLogTest, MessagesAndSources)
{
    ASSERT_TRUE(Start(273));
    const std::string text300(300, 'a');
    const std::string text5000(5000, 'b');
    EXPECT_TRUE(Log(16, "%s", text300.c_str()));
    // A message of 300 characters is written whole. One of 5000 is too long and its text is
    // dropped entirely, not shortened, yet the call still returns true and a line is written.
    EXPECT_TRUE(Log(16, "%s", text5000.c_str()));
    // A null format is no failure either: a fixed error text takes the place of the message.
    EXPECT_TRUE(Log(16, nullptr));
    EXPECT_TRUE(Log(16, "%d-%s-%lu", -4, "x", static_cast<unsigned long>(9)));
    EXPECT_TRUE(m_log.Trace("a/b/Deep.cpp", 2, 16, "deep"));
    EXPECT_TRUE(m_log.Trace("Plain", 3, 16, "plain"));

    const std::vector<std::string> raw = m_folder.ReadLines();
    // Has to be an assertion, since the checks below index the lines up to 5.
    ASSERT_EQ(raw.size(), 6u);
    // The cut message leaves the logger name directly followed by " - ".
    EXPECT_NE(raw[1].find("<ZypeURLf>  - DebugLogTest.cpp(7)"), std::string::npos) << raw[1];

    const std::vector<LogLineParts> lines = Lines();
    // The lines are in call order, so the index is the position of the call above: 0 for the 300
    // characters, 1 for the 5000, 2 for the null format.
    EXPECT_EQ(lines[0].strMessage, text300);
    EXPECT_EQ(lines[1].strMessage, "");
    EXPECT_EQ(lines[2].strMessage, "(debug log error) NULL _lpctszFormat");
    EXPECT_EQ(lines[3].strMessage, "-4-x-9");
    EXPECT_EQ(lines[4].strSource, "Deep.cpp");
    EXPECT_EQ(lines[5].strSource, "Plain");
}

TEST_F(DebugLogTest, DumpsInRowsOfSixteen)
{
    ASSERT_TRUE(Start(16));
    std::vector<unsigned char> bytes(2000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats every 16 bytes, from 'A' (hex 41) to 'P' (hex 50), so each full row
        // of a dump looks the same and one expected text fits them all.
        bytes[i] = static_cast<unsigned char>('A' + i % 16);
    }
    struct Case {
        size_t size;
        size_t rows;
        const char *title;
    };
    // The rows are the size divided by 16, rounded up: 17 bytes need 2. Of 2000 bytes only 1800
    // are dumped, which gives 112 full rows and one of 8 bytes, so 113. A size of 0 still writes
    // the title line.
    const Case cases[] = {
        {0, 0, ">>> dump memory"},
        {16, 1, ">>> dump memory"},
        {17, 2, ">>> dump memory"},
        {2000, 113, ">>> dump memory??? size too big, dump 1800 bytes only!"},
    };
    for (const Case &c : cases) {
        // The dumps pile up in one file, so the count before each call gives the index of its
        // title line; the rows follow from before + 1.
        const size_t before = m_folder.ReadLines().size();
        EXPECT_TRUE(m_log.DumpMemory(kSource, 9, 16, bytes.data(), c.size));
        const std::vector<std::string> lines = m_folder.ReadLines();
        ASSERT_EQ(lines.size(), before + 1 + c.rows) << c.size;
        const LogLineParts head = SplitLogLine(lines[before]);
        EXPECT_EQ(head.strMessage, c.title);
        EXPECT_EQ(head.strSource, "DebugLogTest.cpp");
        // The rows carry no time, tag or source, so they are compared as raw text and not through
        // SplitLogLine.
        if (c.rows > 0) {
            EXPECT_EQ(lines[before + 1],
                      " 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP");
        }
        if (c.size == 17) {
            // The second row of 17 bytes holds one byte. The 15 missing ones are filled with three
            // blanks each, 45 in all, which keeps the text column aligned, and with 15 more blanks
            // in that column.
            EXPECT_EQ(lines[before + 2],
                      " 41" + std::string(45, ' ') + "   A" + std::string(15, ' '));
        }
    }
    // A level that the mask does not hold dumps nothing.
    const size_t before = m_folder.ReadLines().size();
    EXPECT_FALSE(m_log.DumpMemory(kSource, 9, 256, bytes.data(), 16));
    EXPECT_EQ(m_folder.ReadLines().size(), before);
}

TEST_F(DebugLogTest, WideMessages)
{
    ASSERT_TRUE(Start(16));
    // In a wide format %s takes a wide string and %hs a narrow one. The line in the file is narrow
    // text and can be split like the others.
    EXPECT_TRUE(m_log.TraceW(u"dir\\Wide.cpp", 11, 16, u"%s=%hs %d%%", u"key", "value", 5));
    EXPECT_TRUE(m_log.TraceW(u"Wide.cpp", 12, 16, nullptr));
    EXPECT_FALSE(m_log.TraceW(u"Wide.cpp", 13, 256, u"filtered"));
    const std::vector<LogLineParts> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].strMessage, "key=value 5%");
    EXPECT_EQ(lines[0].strSource, "Wide.cpp");
    EXPECT_EQ(lines[0].strLine, "11");
    EXPECT_EQ(lines[0].strTag, "@@@");
    EXPECT_EQ(lines[0].strLogger, "ZypeURLf");
    EXPECT_EQ(lines[1].strMessage, "(debug log error) NULL _lpctszFormat");
}

TEST_F(DebugLogTest, NothingBeforeInitializeOrAfterUninitialize)
{
    m_folder.WriteIni(m_folder.BothSections(273));
    EXPECT_FALSE(m_log.IsInitialized());
    EXPECT_FALSE(m_log.Trace(kSource, 1, 256, "early"));
    EXPECT_FALSE(m_log.DumpMemory(kSource, 1, 256, "x", 1));
    // Closing a log that was never started reports false and must not prevent the Initialize that
    // follows.
    EXPECT_FALSE(m_log.Uninitialize());

    ASSERT_TRUE(m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0));
    EXPECT_TRUE(m_log.IsInitialized());
    EXPECT_TRUE(m_log.Trace(kSource, 1, 256, "inside"));
    EXPECT_TRUE(m_log.Uninitialize());
    EXPECT_FALSE(m_log.IsInitialized());
    EXPECT_FALSE(m_log.Trace(kSource, 1, 256, "late"));
    // The wide call is tried after closing too, since it is a separate entry to the log.
    EXPECT_FALSE(m_log.TraceW(u"x", 1, 256, u"late"));

    const std::vector<LogLineParts> lines = Lines();
    // Five messages were offered in all, and only the one between Initialize and Uninitialize may
    // reach the file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strMessage, "inside");
}

TEST_F(DebugLogTest, SwitchedOffLogWritesNothing)
{
    // The last argument sets Enable to 0. The mask 273 would let level 256 pass, so the switch
    // alone keeps the file empty.
    m_folder.WriteIni(m_folder.BothSections(273, "Test", 0));
    ASSERT_TRUE(m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0));
    // Switched off is not a failure of the call.
    EXPECT_TRUE(m_log.Trace(kSource, 1, 256, "off"));
    EXPECT_TRUE(m_log.DumpMemory(kSource, 1, 256, "x", 1));
    EXPECT_TRUE(m_folder.ReadLines().empty());
}

TEST_F(DebugLogTest, ReadsTheSectionOfItsSession)
{
    // The sections differ only in the file name, so the file that appears tells which one was
    // read.
    m_folder.WriteIni(m_folder.Section("ServiceSession", 256, "Svc") +
                      m_folder.Section("InteractiveSession", 256, "Desk"));
    ASSERT_TRUE(m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0));
    EXPECT_TRUE(m_log.Trace(kSource, 1, 256, "where"));
    m_log.Uninitialize();

    bool isService = false;
    // The test may run in either kind of session, so it asks for the current one and expects the
    // matching file rather than assuming a desktop.
    ASSERT_TRUE(ZyCommon::IsServiceSession(isService, nullptr));
    const char *used = isService ? "Svc" : "Desk";
    const char *unused = isService ? "Desk" : "Svc";
    EXPECT_EQ(m_folder.ReadLines(used).size(), 1u);
    // Checks for the file itself, because ReadLines gives an empty list both for a missing file
    // and for an empty one.
    EXPECT_FALSE(std::filesystem::exists(m_folder.LogFile(unused)));
}

// The one test that waits: the debug library reads its INI file again after a second.
TEST_F(DebugLogTest, LevelChangeInTheIniTakesEffect)
{
    ASSERT_TRUE(Start(256));
    EXPECT_FALSE(m_log.Trace(kSource, 1, 16, "before"));
    m_folder.WriteIni(m_folder.BothSections(16));
    // The pause is 100 ms longer than the one second after which the settings are read again.
    // Shorter than that second, the next message could still meet the old mask 256.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(m_log.Trace(kSource, 1, 16, "after"));
    // The new mask replaces the old one and is not added to it: level 256 passed before the change
    // and is filtered after it.
    EXPECT_FALSE(m_log.Trace(kSource, 1, 256, "error now filtered"));

    const std::vector<LogLineParts> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strMessage, "after");
}

TEST_F(DebugLogTest, SecondInitializeKeepsTheLogOpen)
{
    ASSERT_TRUE(Start(273));
    // A second call on an open log counts as success, and a message after it still reaches the
    // same file.
    EXPECT_TRUE(m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0));
    EXPECT_TRUE(m_log.Trace(kSource, 1, 16, "still open"));
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DebugLogTest, ConcurrentLinesStayWhole)
{
    ASSERT_TRUE(Start(16));
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value, because the loop changes its own variable while the
        // thread is already running.
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                m_log.Trace(kSource, 1, 16, "thread %d line %d", t, i);
            }
        });
    }
    // All threads must be done before the file is read, or the count below would depend on timing.
    for (std::thread &thread : threads) {
        thread.join();
    }
    const std::vector<LogLineParts> lines = Lines();
    // 4 threads of 100 messages must give exactly 400 lines. The count shows that none was lost,
    // the layout check that none was mixed into another.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    for (const LogLineParts &line : lines) {
        EXPECT_TRUE(line.bMatched);
    }
}

// Messages ask the debug library for its settings without a lock: closing the
// log while other threads trace waits for those calls before the library goes.
// The first threads of the process own a gate slot each, later ones share
// the rest: eighty threads take both ways at once.
class DebugLogClosingTest : public DebugLogTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Threads, DebugLogClosingTest, ::testing::Values(4, 80));

TEST_P(DebugLogClosingTest, ClosingWhileOtherThreadsTraceIsSafe)
{
    ASSERT_TRUE(Start(16));
    const int kThreads = GetParam();
    constexpr int kEachBefore = 10; // messages of each thread before the closing
    constexpr int kEachAfter = 10;  // and after it was seen
    std::atomic<int> ready{0};
    std::atomic<bool> closed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int after = 0;
            // The loop has no fixed end: after grows only once closed is seen. So each thread
            // keeps tracing through the whole of Uninitialize and makes some more calls on the
            // closed log.
            for (int i = 0; after < kEachAfter; ++i) {
                // Filtered (level 1) and written (level 16) messages alternate.
                m_log.Trace(kSource, 1, (i & 1) != 0 ? 1 : 16, "thread %d line %d", t, i);
                // Compares for equality so that each thread reports once; ready then stops at
                // exactly kThreads.
                if (i + 1 == kEachBefore) {
                    ready.fetch_add(1);
                }
                // Relaxed order is enough, because the flag only ends the loop and passes no other
                // data; the joins below order the rest.
                if (i + 1 >= kEachBefore && closed.load(std::memory_order_relaxed)) {
                    ++after;
                }
            }
        });
    }
    // Closing only after each thread has sent its first ten messages guarantees the least number
    // of lines checked below.
    while (ready.load() < kThreads) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(m_log.Uninitialize());
    // Set only after Uninitialize has returned, so no thread can stop early and leave the closing
    // without concurrent calls.
    closed.store(true);
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(m_log.Trace(kSource, 1, 16, "after close"));
    const std::vector<LogLineParts> lines = Lines();
    // Of a thread's first ten messages those with even i (0, 2, 4, 6, 8) have level 16 and are
    // written, so 4 threads give at least 20 lines and 80 at least 400. More may come in before
    // the log closes.
    EXPECT_GE(lines.size(), static_cast<size_t>(kThreads * kEachBefore / 2));
    for (const LogLineParts &line : lines) {
        EXPECT_TRUE(line.bMatched);
        // A level 1 message that slipped past the mask would show up here with the tag ".w.".
        EXPECT_EQ(line.strTag, "@@@");
    }
}

// A thread's gate slot is found by its key, and the slot of a thread that
// ended goes to a later one (a thread that got the ended one's key takes it
// over at once, others take it when no slot is free). Waves of more threads
// than there are slots start and end while four threads trace throughout:
// every line of every thread arrives whole.
TEST_F(DebugLogTest, SlotsOfEndedThreadsGoToLaterThreads)
{
    ASSERT_TRUE(Start(16));
    constexpr int kWaves = 4;
    constexpr int kWaveThreads = 70;
    constexpr int kLinesEach = 4;
    constexpr int kSteady = 4;
    std::atomic<bool> done{false};
    std::atomic<int> steadyLines{0};
    std::vector<std::thread> steady;
    for (int t = 0; t < kSteady; ++t) {
        steady.emplace_back([&, t] {
            for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
                // A filtered message, then a written one.
                m_log.Trace(kSource, 1, 1, "steady %d filtered %d", t, i);
                if (m_log.Trace(kSource, 1, 16, "steady %d line %d", t, i)) {
                    steadyLines.fetch_add(1);
                }
            }
        });
    }
    for (int wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kWaveThreads; ++t) {
            threads.emplace_back([&, wave, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    m_log.Trace(kSource, 1, 1, "wave %d thread %d filtered %d", wave, t, i);
                    EXPECT_TRUE(
                        m_log.Trace(kSource, 1, 16, "wave %d thread %d line %d", wave, t, i));
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
    }
    done.store(true);
    for (std::thread &thread : steady) {
        thread.join();
    }
    const std::vector<LogLineParts> lines = Lines();
    EXPECT_EQ(lines.size(),
              static_cast<size_t>(kWaves * kWaveThreads * kLinesEach + steadyLines.load()));
    for (const LogLineParts &line : lines) {
        EXPECT_TRUE(line.bMatched);
    }
}

} // namespace
