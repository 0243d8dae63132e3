// Settings in a section of an INI file.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EngineLoader.h"

#include "ZyCommon/Exception.h"
#include "ZyCommon/ZyComn_IniFile.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

namespace {

namespace fs = std::filesystem;
using ZyCommon::Storage::IniFile;
using ZyCommon::Storage::Key;

// Runs the operation and returns the error code of the storage exception it
// raised (0 when none); the exception is deleted.
template <typename Operation>
uint32_t StorageError(Operation operation)
{
    // Storage exceptions are thrown as pointers, so the handler must catch a pointer; a catch by
    // reference would let them pass.
    try {
        operation();
    } catch (ZyCommon::Storage::Exception *caught) {
        // The adopted exception lives until the end of this statement, long enough for its code to
        // be read.
        return ZyCommon::Exception::Adopt(caught)->GetErrorCode();
    }
    return 0;
}

std::string Sep() { return std::string(1, ZyPort::PathSeparator()); }

TEST(IniFilePath, JoinsFolderAndFile)
{
    struct Case {
        const char *folder;
        std::string expected;
    };
    const std::string app = "app";
    // A null and an empty folder both give the bare file name, without a leading separator.
    const Case cases[] = {
        {"app", app + Sep() + "ZyProxy.ini"},
        {nullptr, "ZyProxy.ini"},
        {"", "ZyProxy.ini"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IniFile::JoinPath(c.folder, "ZyProxy.ini"), c.expected)
            << (c.folder != nullptr ? c.folder : "(null)");
    }
    // A folder that already ends with the separator gets no second one.
    const std::string withSeparator = app + Sep();
    EXPECT_EQ(IniFile::JoinPath(withSeparator.c_str(), "ZyProxy.ini"), app + Sep() + "ZyProxy.ini");
}

TEST(IniFilePath, OpenNeedsPathAndSection)
{
    IniFile ini;
    const Key key(1, "folder", "ZyProxy.ini");
    // Three refusals with the same code: no section, an empty section, and a key with neither
    // folder nor file. None of them spoils the object, which is opened successfully afterwards.
    EXPECT_EQ(StorageError([&] { ini.Open(key); }), 160u);
    EXPECT_EQ(StorageError([&] { ini.Open(key, ""); }), 160u);
    EXPECT_EQ(StorageError([&] { ini.Open(Key(1, nullptr, nullptr), "S"); }), 160u);
    // The test never creates this folder, so opening succeeds without a file to read; it records
    // the path and the section.
    EXPECT_EQ(StorageError([&] { ini.Open(key, "S"); }), 0u);
    EXPECT_EQ(ini.GetPath(), "folder" + Sep() + "ZyProxy.ini");
    EXPECT_EQ(ini.GetSection(), "S");
    ini.Close(0);
    // Closing clears both texts, which puts the object back into the state that the next test
    // starts from.
    EXPECT_TRUE(ini.GetPath().empty());
    EXPECT_TRUE(ini.GetSection().empty());
}

TEST(IniFilePath, UnopenedFileRaises160AndKeepsDefault)
{
    IniFile ini;
    std::string out = "old";
    EXPECT_EQ(StorageError([&] { ini.GetString(out, "Name", "fallback"); }), 160u);
    // The default is stored although the call raised, so a caller that catches the exception still
    // holds a usable value and not the old one.
    EXPECT_EQ(out, "fallback");
    EXPECT_EQ(StorageError([&] { ini.GetDword("Level", 5); }), 160u);
    EXPECT_EQ(StorageError([&] { ini.SetString("Level", "1"); }), 160u);
    EXPECT_EQ(StorageError([&] { ini.Flush(); }), 160u);
}

class IniFileTest : public ::testing::Test {
protected:
    void Write(const std::string &content)
    {
        // Binary mode keeps the line ends as given, and the unnamed stream is closed before the
        // test opens the file.
        std::ofstream(m_folder / "ZyProxy.ini", std::ios::binary) << content;
    }
    Key MakeKey() const { return Key(1, m_strFolder.c_str(), "ZyProxy.ini"); }

    // Each member is initialized from the one above, so the order must stay. MakeKey hands out a
    // pointer into the string, which therefore has to live as long as the fixture.
    CTempFolder m_temp{"zycommon_ini"};
    fs::path m_folder = m_temp.Path();
    std::string m_strFolder = m_folder.string();
};

TEST_F(IniFileTest, ReadsNumbersAndTexts)
{
    // The lengths lie around the first read buffer: 255 characters fit, 256 are the first that do
    // not, and 600 need more than double the room. A reader that fails to grow would return a cut
    // text.
    const std::string longValue(600, 'x');
    Write("[S]\r\nLevel=273\r\nName=short\r\nLong=" + longValue +
          "\r\nB255=" + std::string(255, 'b') + "\r\nB256=" + std::string(256, 'c') + "\r\n");
    IniFile ini;
    ini.Open(MakeKey(), "S");
    EXPECT_EQ(ini.GetDword("Level", 256), 273u);
    EXPECT_EQ(ini.GetDword("Missing", 256), 256u);

    struct Case {
        const char *name;
        std::string expected;
    };
    const Case cases[] = {
        {"Name", "short"},
        {"Long", longValue},
        {"B255", std::string(255, 'b')}, // fills the first buffer exactly
        {"B256", std::string(256, 'c')},
        {"Missing", "fallback"},
    };
    for (const Case &c : cases) {
        // A new string for each case, so that no result can be left over from the case before.
        std::string out;
        EXPECT_TRUE(ini.GetString(out, c.name, "fallback"));
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST_F(IniFileTest, WritesTextsAndNumbers)
{
    IniFile ini;
    ini.Open(MakeKey(), "Written");
    EXPECT_TRUE(ini.SetString("Name", "value"));
    // The largest 32-bit value; a signed conversion would write -1 instead of 4294967295.
    EXPECT_TRUE(ini.SetDword("Level", 4294967295u));
    EXPECT_TRUE(ini.Close(1));

    // A second object reads the values back, so they must come from the file and not from the
    // state of the writer.
    IniFile reader;
    reader.Open(MakeKey(), "Written");
    std::string out;
    reader.GetString(out, "Name", "");
    EXPECT_EQ(out, "value");
    reader.GetString(out, "Level", "");
    EXPECT_EQ(out, "4294967295");
}

TEST_F(IniFileTest, UnsupportedOperationsTouchNothing)
{
    IniFile ini;
    ini.Open(MakeKey(), "S");
    // The calls go through the base class, the way code that does not know the kind of storage
    // makes them.
    ZyCommon::Storage::Base &storage = ini;
    std::string out = "old";
    EXPECT_FALSE(storage.TryGetString(out, "Name", "fallback", nullptr));
    // The call reports failure but still stores the default, as the number call below returns its
    // own default, 7.
    EXPECT_EQ(out, "fallback");
    EXPECT_EQ(storage.TryGetDword("Level", 7, nullptr), 7u);
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(storage.GetBinary("Name", buffer));
    EXPECT_FALSE(storage.OpenEx(MakeKey(), "S"));
    std::vector<std::string> names;
    EXPECT_FALSE(storage.EnumKeys(names));
    EXPECT_TRUE(names.empty());
}

} // namespace
