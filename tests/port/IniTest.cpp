// Private-profile reading and writing with the platform's rules.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "FifoWatchdog.h"
#endif
#include "ZyPort/Ini.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace {

namespace fs = std::filesystem;

// Pins down how profile files are read and edited: name matching, trimming, number parsing, cut
// values, kept lines and error codes. Each test works in a folder named after the process and the
// test; it either writes raw bytes with WriteFile or lets IniWriteString create the file, then
// reads back through Get and IniGetInt, or through ReadFile where the text itself matters. Get
// also compares the returned length with the text on each call. The tests with a FIFO and with a
// file over a megabyte are built only outside Windows.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() /
                   ("zyport_ini_" + std::to_string(ZyPort::GetProcessId()) + "_" + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Each file gets a name of its own (the platform may cache files by name).
    std::string WriteFile(const std::string &name, const std::string &content)
    {
        // Binary mode keeps CRLF, LF and lone CR as given, which the line-ending cases depend on.
        // The temporary stream closes at the end of the statement, before the path is handed out.
        std::ofstream(m_folder / name, std::ios::binary) << content;
        return PathOf(name);
    }
    std::string PathOf(const std::string &name) const { return (m_folder / name).string(); }
    std::string ReadFile(const std::string &path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    static std::string Get(const char *section, const char *key, const std::string &path,
                           const char *defaultValue = "<default>")
    {
        char buffer[2048];
        const uint32_t length =
            ZyPort::IniGetString(section, key, defaultValue, buffer, sizeof buffer, path.c_str());
        EXPECT_EQ(length, std::string(buffer).size());
        return buffer;
    }

    fs::path m_folder;
};

// Shared by the read, number and write tests, so a changed line can upset several of them. The
// text mixes CRLF and LF endings and holds a repeated key, a pair of quotes that do not match and
// a blank value.
const char kSettings[] = "; settings of the debug log\r\n"
                         "[InteractiveSession]\r\n"
                         "Enable=1\r\n"
                         "  Level = 273  \r\n"
                         "LogFolder=\t c:\\temp\\ \t\r\n"
                         "LogPrefix=\"  QEL_  \"\r\n"
                         "LogFile='ZyProxy'\r\n"
                         "LogExtension=\"log'\r\n"
                         ";Robust=1\r\n"
                         "Number=42abc\r\n"
                         "Negative=-5\r\n"
                         "Words=abc\r\n"
                         "Blank=  \r\n"
                         "Twice=first\r\n"
                         "Twice=second\r\n"
                         "\r\n"
                         "[ServiceSession]\n"
                         "Level=16\n";

TEST_F(IniTest, ReadsValuesWithTheProfileRules)
{
    const std::string path = WriteFile("read.ini", kSettings);
    const struct {
        const char *section;
        const char *key;
        const char *value;
    } cases[] = {
        {"InteractiveSession", "Enable", "1"},
        {"interactivesession", "LEVEL", "273"},            // names ignore case
        {"InteractiveSession", "Level", "273"},            // blanks trimmed
        {"InteractiveSession", "LogFolder", "c:\\temp\\"}, // tabs too
        {"InteractiveSession", "LogPrefix", "  QEL_  "},   // quotes keep the inside
        {"InteractiveSession", "LogFile", "ZyProxy"},
        {"InteractiveSession", "LogExtension", "\"log'"}, // quotes that do not match stay
        {"InteractiveSession", "Robust", "<default>"},    // commented out
        {"InteractiveSession", "Twice", "first"},
        {"InteractiveSession", "Missing", "<default>"},
        {"ServiceSession", "Level", "16"}, // LF-only lines
        {"NoSuchSection", "Level", "<default>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Get(c.section, c.key, path), c.value) << c.section << "/" << c.key;
    }
    // A missing file reads like a missing key, and a null default then gives an empty string.
    EXPECT_EQ(Get("InteractiveSession", "Missing", PathOf("none.ini")), "<default>");
    EXPECT_EQ(Get("InteractiveSession", "Missing", path, nullptr), "");
}

TEST_F(IniTest, ReadsLeadingDigitsAsNumbers)
{
    const std::string path = WriteFile("numbers.ini", kSettings);
    const char *section = "InteractiveSession";
    EXPECT_EQ(ZyPort::IniGetInt(section, "Level", 256, path.c_str()), 273u);
    EXPECT_EQ(ZyPort::IniGetInt(section, "Number", 7, path.c_str()), 42u);
    // The signed value wraps into the unsigned result: 2^32 - 5 is 0xFFFFFFFB.
    EXPECT_EQ(ZyPort::IniGetInt(section, "Negative", 7, path.c_str()), 0xFFFFFFFBu);
    // Text without leading digits gives 0, not the default of 7; the default is for missing or
    // empty values.
    EXPECT_EQ(ZyPort::IniGetInt(section, "Words", 7, path.c_str()), 0u);
    EXPECT_EQ(ZyPort::IniGetInt(section, "Blank", 7, path.c_str()), 7u); // empty reads as missing
    EXPECT_EQ(ZyPort::IniGetInt(section, "Missing", 256, path.c_str()), 256u);
    EXPECT_EQ(ZyPort::IniGetInt(section, "Level", 256, PathOf("none.ini").c_str()), 256u);
    EXPECT_EQ(ZyPort::IniGetInt(section, "Level", 256, ""), 256u);
}

TEST_F(IniTest, LongValueComesWholeOrCutToTheBuffer)
{
    const std::string value(1000, 'x');
    const std::string path = WriteFile("long.ini", "[S]\r\nLong=" + value + "\r\n");
    EXPECT_EQ(Get("S", "Long", path), value);

    char small[256];
    // The result counts the characters stored, not the 1000 in the file: 256 bytes hold 255 and
    // the terminator.
    EXPECT_EQ(ZyPort::IniGetString("S", "Long", "", small, sizeof small, path.c_str()),
              sizeof small - 1);
    EXPECT_EQ(std::string(small), value.substr(0, sizeof small - 1));
}

TEST_F(IniTest, WriteCreatesReplacesAndKeepsOtherLines)
{
    const std::string path = PathOf("write.ini");
    uint32_t error = 1;
    ASSERT_TRUE(ZyPort::IniWriteString("Session", "Level", "273", path.c_str(), &error));
    EXPECT_EQ(error, ZyPort::kErrSuccess);
    EXPECT_EQ(ZyPort::IniGetInt("Session", "Level", 0, path.c_str()), 273u);

    ASSERT_TRUE(ZyPort::IniWriteString("Session", "Enable", "1", path.c_str(), &error));
    // Names in another case must hit the existing line. Were a second section or key appended
    // instead, the first match would win and Level would still read 273.
    ASSERT_TRUE(ZyPort::IniWriteString("session", "LEVEL", "16", path.c_str(), &error));
    ASSERT_TRUE(ZyPort::IniWriteString("Other", "LogFile", "ZyPfw", path.c_str(), &error));
    EXPECT_EQ(Get("Session", "Level", path), "16");
    EXPECT_EQ(Get("Session", "Enable", path), "1");
    EXPECT_EQ(Get("Other", "LogFile", path), "ZyPfw");
    // With section, key and value all null, nothing is named to change; the call succeeds and
    // Level still reads 16 below.
    EXPECT_TRUE(ZyPort::IniWriteString(nullptr, nullptr, nullptr, path.c_str(), &error));

    // A null value removes the key, a null key the whole section.
    ASSERT_TRUE(ZyPort::IniWriteString("Session", "Enable", nullptr, path.c_str(), &error));
    EXPECT_EQ(Get("Session", "Enable", path), "<default>");
    EXPECT_EQ(Get("Session", "Level", path), "16");
    ASSERT_TRUE(ZyPort::IniWriteString("Other", nullptr, nullptr, path.c_str(), &error));
    EXPECT_EQ(Get("Other", "LogFile", path), "<default>");
    EXPECT_EQ(Get("Session", "Level", path), "16");

    // An existing file keeps its comments and unrelated keys.
    const std::string existing = WriteFile("existing.ini", kSettings);
    // The section name limits the edit: ServiceSession has a Level of its own, which must stay 16.
    ASSERT_TRUE(
        ZyPort::IniWriteString("InteractiveSession", "Level", "1", existing.c_str(), &error));
    EXPECT_EQ(ZyPort::IniGetInt("InteractiveSession", "Level", 0, existing.c_str()), 1u);
    EXPECT_EQ(Get("InteractiveSession", "LogPrefix", existing), "  QEL_  ");
    EXPECT_EQ(Get("ServiceSession", "Level", existing), "16");
    // Get cannot see comments, so these are looked for in the raw bytes.
    const std::string content = ReadFile(existing);
    EXPECT_NE(content.find("; settings of the debug log"), std::string::npos) << content;
    EXPECT_NE(content.find(";Robust=1"), std::string::npos) << content;
}

// A file whose last line ends in a lone CR: the appended lines leave that
// line saying what it said.
TEST_F(IniTest, WriteAfterALastLineEndingInCarriageReturnKeepsItsMeaning)
{
    // The third row puts the written section before the last one, so its new key belongs ahead of
    // a line that ends in a lone CR.
    const struct {
        const char *content;
        const char *section;
        const char *key;
    } cases[] = {
        {"[s\t\r", "s", "k"},
        {"[a]\nb=1\r", "a", "b"},
        {"[s]\n[a]\nb=x \r", "a", "b"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = WriteFile("cr" + std::to_string(++n) + ".ini", c.content);
        // The expected value is taken before the write instead of being spelled out, since the
        // rule is only that the edit leaves the old reading unchanged.
        const std::string before = Get(c.section, c.key, path);
        uint32_t error = 0;
        ASSERT_TRUE(ZyPort::IniWriteString("s", "k2", "v", path.c_str(), &error));
        EXPECT_EQ(Get("s", "k2", path), "v");
        EXPECT_EQ(Get(c.section, c.key, path), before);
    }
}

TEST_F(IniTest, WriteFailuresCarryAnError)
{
    uint32_t error = 0;
    EXPECT_FALSE(ZyPort::IniWriteString("S", "K", "V", "", &error));
    EXPECT_EQ(error, ZyPort::kErrBadArguments);
    EXPECT_FALSE(ZyPort::IniWriteString("S", "K", "V", nullptr, &error));
    EXPECT_EQ(error, ZyPort::kErrBadArguments);

    // Cleared because the calls above left a failure code, which would satisfy the check below
    // even if this call stored nothing.
    error = 0;
    const std::string inMissingFolder = (m_folder / "no" / "such" / "x.ini").string();
    EXPECT_FALSE(ZyPort::IniWriteString("S", "K", "V", inMissingFolder.c_str(), &error));
    EXPECT_NE(error, ZyPort::kErrSuccess);
}

#ifndef _WIN32
// Only a regular file is read, and the open does not wait for a FIFO's writer.
TEST_F(IniTest, FifoInPlaceOfTheFileReadsAsMissingWithoutWaiting)
{
    CFifoWatchdog fifo(PathOf("fifo.ini"));
    // Without a FIFO the path would be missing, and the default values below would prove nothing
    // about waiting.
    ASSERT_TRUE(fifo.Created());
    const std::string path = PathOf("fifo.ini");
    EXPECT_EQ(ZyPort::IniGetInt("S", "Enable", 7, path.c_str()), 7u);
    EXPECT_EQ(Get("S", "LogFolder", path), "<default>");
    uint32_t error = 0;
    EXPECT_FALSE(ZyPort::IniWriteString("S", "Enable", "1", path.c_str(), &error));
    EXPECT_EQ(error, ZyPort::kErrAccessDenied);
    // Asked last so that it covers both reads and the write.
    EXPECT_FALSE(fifo.Dismiss()) << "the reader waited for the FIFO";
}

// A settings file is read up to its first megabyte.
TEST_F(IniTest, ReadsAtMostTheFirstMegabyte)
{
    std::string content = "[S]\r\nEarly=1\r\n";
    const std::string comment = ";" + std::string(1021, 'x') + "\r\n"; // 1024 bytes
    // The start is 14 bytes, so 1023 comments fit and bring the text to 1047566 bytes; one more
    // would pass 1048576.
    while (content.size() + comment.size() <= (1u << 20))
        content += comment;
    const std::string atTheEdge = "Edge=3\r\n"; // crosses the megabyte
    // Grows the text to 1048572 bytes with one more comment line. The CRLF takes the next two
    // bytes and Ed the last two, so the first megabyte ends inside the name Edge.
    content.resize((1u << 20) - 4, ';');
    content += "\r\n" + atTheEdge + "Late=2\r\n";
    const std::string path = WriteFile("big.ini", content);
    EXPECT_EQ(ZyPort::IniGetInt("S", "Early", 0, path.c_str()), 1u);
    // Late lies wholly past the limit, so the default 9 comes back instead of the stored 2.
    EXPECT_EQ(ZyPort::IniGetInt("S", "Late", 9, path.c_str()), 9u);
    // Cut after "Ed": that key is not there either.
    EXPECT_EQ(ZyPort::IniGetInt("S", "Edge", 9, path.c_str()), 9u);
}
#endif

} // namespace
