// Layout of the debug log's lines and hex dumps.
#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "ZyCommon/DebugLogLine.h"
#include "ZyPort/Text.h"

namespace {

namespace Line = ZyCommon::LogLine;

// Line::Message takes a va_list, so this wrapper collects the arguments for it. The list is ended
// after the text is built, since formatting reads from it.
std::string Message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Line::Message(format, args);
    va_end(args);
    return text;
}

// The same for UTF-16 formats. Each of the two wrappers starts and ends its own list, because a
// list that has been read cannot be used again.
std::u16string MessageW(const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = Line::MessageW(format, args);
    va_end(args);
    return text;
}

TEST(LogLine, LevelTags)
{
    struct Case {
        uint32_t level;
        const char *tag;
    };
    // A tag belongs to one exact value. Sums are not taken apart: 17 is 16 + 1 and 273 is 256 + 16
    // + 1, and both give the unknown tag, as 0 does.
    for (const Case c : {Case{1, ".w."}, Case{16, "@@@"}, Case{256, "!!!"}, Case{17, "???"},
                         Case{0, "???"}, Case{273, "???"}}) {
        EXPECT_STREQ(Line::LevelTag(c.level), c.tag) << c.level;
    }
}

TEST(LogLine, HeadHasTimeProcessThreadTagAndLogger)
{
    // The third number is the day of the week and does not appear in the line; the 7 after it is
    // the day of the month, hence 07/03/2011.
    const ZyPort::SystemTime time{2011, 3, 1, 7, 14, 5, 9, 42};
    EXPECT_EQ(Line::Head(time, 0x1a4, 0x9c0, 16, "ZypeURLf"),
              "07/03/2011 14:05:09.042 01a4:09c0 @@@ <ZypeURLf> ");
    // Process and thread numbers are padded to four hex digits (9c0 becomes 09c0 above) but never
    // cut: these have six and five. An empty logger name keeps its brackets.
    EXPECT_EQ(Line::Head(time, 0x123456, 0xabcde, 256, ""),
              "07/03/2011 14:05:09.042 123456:abcde !!! <> ");
}

TEST(LogLine, TailNamesTheLastComponentOfTheSource)
{
    struct Case {
        const char *path;
        const char16_t *widePath;
        const char *tail;
    };
    // Both kinds of slash end a folder, a path without one is used whole, and a null path leaves
    // the name empty but keeps the line number.
    const Case cases[] = {
        {".\\src\\UrlFilterEngine.cpp", u".\\src\\UrlFilterEngine.cpp",
         " - UrlFilterEngine.cpp(373)\r\n"},
        {"a/b/Utility.cpp", u"a/b/Utility.cpp", " - Utility.cpp(373)\r\n"},
        {"UrlFilterEngine", u"UrlFilterEngine", " - UrlFilterEngine(373)\r\n"},
        {nullptr, nullptr, " - (373)\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Line::Tail(c.path, 373), c.tail);
        // The wide variant is narrowed first, so that one expected text serves both.
        EXPECT_EQ(ZyPort::Utf16ToMultiByte(Line::TailW(c.widePath, 373)), c.tail);
    }
    EXPECT_EQ(Line::Tail("x.cpp", 4294967295u), " - x.cpp(4294967295)\r\n");
}

TEST(LogLine, MessagesUpTo4095BytesAreWhole)
{
    for (const size_t length : {0u, 255u, 256u, 300u, 1023u, 1024u, 4095u}) {
        const std::string text(length, 'm');
        EXPECT_EQ(Message("%s", text.c_str()), text) << length;
        const std::u16string wide(length, u'm');
        EXPECT_EQ(MessageW(u"%s", wide.c_str()), wide) << length;
    }
    // One character more than 4095 gives an empty text, not a cut one. The wide variant has the
    // same limit, counted in UTF-16 units.
    for (const size_t length : {4096u, 5000u}) {
        const std::string text(length, 'm');
        EXPECT_EQ(Message("%s", text.c_str()), "") << length;
        const std::u16string wide(length, u'm');
        EXPECT_EQ(MessageW(u"%s", wide.c_str()), u"") << length;
    }
}

TEST(LogLine, FormatProblemsAreReportedInTheText)
{
    const char *nullFormat = nullptr;
    EXPECT_EQ(Message(nullFormat, 0), "(debug log error) NULL _lpctszFormat");
    EXPECT_EQ(MessageW(nullptr), u"(debug log error) NULL _lpctszFormat");
    // A format the wide formatter refuses, here %n, gives the short error text without a detail.
    EXPECT_EQ(MessageW(u"%n", nullptr), u"(debug log error)");
}

TEST(LogLine, DumpRows)
{
    const std::string blankCell = "   ";
    EXPECT_EQ(Line::DumpRows(nullptr, 0), "");

    const std::string letters = "ABCDEFGHIJKLMNOP";
    // A row is sixteen cells of three characters, three spaces and then the text, so the text
    // starts at offset 48 + 3 = 51. Short rows are filled with blank cells to keep that column.
    const std::string lettersRow =
        " 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP\r\n";
    EXPECT_EQ(Line::DumpRows(reinterpret_cast<const unsigned char *>(letters.data()), 16),
              lettersRow);

    // The second row: one byte cell, fifteen blank cells, one dot and fifteen spaces.
    const std::string seventeen = letters + std::string(1, '\0');
    std::string lastRow = " 00";
    for (int i = 0; i < 15; ++i) {
        lastRow += blankCell;
    }
    lastRow += "   ." + std::string(15, ' ') + "\r\n";
    EXPECT_EQ(Line::DumpRows(reinterpret_cast<const unsigned char *>(seventeen.data()), 17),
              lettersRow + lastRow);

    // Control characters are dots (bytes above 0x7f depend on the code page).
    const unsigned char mixed[] = {0x1f, 0x20, 0x7e, 0x7f, 0x0a};
    EXPECT_EQ(Line::DumpRows(mixed, 5).substr(0, 15), " 1f 20 7e 7f 0a");
    // Five characters from offset 51: 0x1f, 0x7f and 0x0a become dots, while the space and the
    // tilde stay.
    EXPECT_EQ(Line::DumpRows(mixed, 5).substr(51, 5), ". ~..");
}

TEST(LogLine, DumpTitleNamesTheCut)
{
    EXPECT_EQ(Line::DumpTitle(0), ">>> dump memory");
    // 1800 bytes is the last size without the warning.
    EXPECT_EQ(Line::DumpTitle(1800), ">>> dump memory");
    EXPECT_EQ(Line::DumpTitle(1801), ">>> dump memory??? size too big, dump 1800 bytes only!");
}

} // namespace
