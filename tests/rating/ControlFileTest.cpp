// The rating library's control file is taken only whole: a text caught while
// it is written, or one that does not parse, leaves the settings read before
// in force; a whole one is taken at the next call.
#include <gtest/gtest.h>

#include <string>

#include "EngineLoader.h"
#include "RatingLibrary.h"

namespace {

class ControlFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_library.Load((m_copy.Folder() / "Zidarir.dll").string(), &error)) << error;
    }
    void Write(const std::string &text) { m_copy.WriteFile("Zidarir.ini", text); }
    // "4a/20": the categories and score of casino.example, or the status.
    std::string Rating() const
    {
        ZY_UF_RATING_RESULT result{};
        const int32_t status = m_library.Rate("casino.example", "/", result);
        if (status != 1)
            return "status " + std::to_string(status);
        std::string text;
        for (uint32_t i = 0; i < result.dwCategoryCount && i < 4; ++i) {
            char code[4];
            std::snprintf(code, sizeof code, "%02x",
                          static_cast<unsigned>(static_cast<uint8_t>(result.ai8Categories[i])));
            text += code;
        }
        return text + "/" + std::to_string(result.ui8CredScore);
    }

    CEngineLoader m_copy;
    RatingLibrary m_library;
};

constexpr char kGood[] = "[Engine]\n[Host casino.example]\nCategories = 4A\nScore = 20\n";

TEST_F(ControlFile, ATextThatIsNotWholeKeepsTheSettingsReadBefore)
{
    Write(kGood);
    ASSERT_EQ(m_library.Start(""), 1);
    ASSERT_EQ(Rating(), "4a/20");
    const struct {
        const char *what, *text;
    } notWhole[] = {
        {"cut before its last line end", "[Host casino.example]\nCategories = 27\nScore = 9"},
        {"cut inside a section name", "[Host casino.example]\nCategories = 27\n[Ho"},
        {"emptied", ""},
        {"a line that is no setting", "[Host casino.example]\nCategories = 27\nScore 9\n"},
        {"a score that is no number", "[Host casino.example]\nCategories = 27\nScore = 2x\n"},
        {"a category that is no byte", "[Host casino.example]\nCategories = 27, 4AB\n"},
        {"a status that is no number", "[Engine]\nrateURLEx = -3x0\n"},
        {"a pass order that cannot be read", "[Order]\nCategories = 27, zz\n"},
    };
    for (const auto &c : notWhole) {
        Write(c.text);
        EXPECT_EQ(m_library.Purge(), 1) << c.what; // every call but a rating rereads the file
        EXPECT_EQ(Rating(), "4a/20") << c.what;
    }
    // A start again with a text that is not whole starts on the settings read.
    EXPECT_EQ(m_library.Stop(), 1);
    EXPECT_EQ(m_library.Start(""), 1);
    EXPECT_EQ(Rating(), "4a/20");
    // A whole text is taken at the next call.
    Write("[Host casino.example]\nCategories = 27\nScore = 9\n");
    EXPECT_EQ(m_library.Purge(), 1);
    EXPECT_EQ(Rating(), "27/9");
    // A removed file drops every setting: that is no half-written text.
    m_copy.RemoveFile("Zidarir.ini");
    EXPECT_EQ(m_library.Purge(), 1);
    EXPECT_EQ(Rating(), "/81");
    EXPECT_EQ(m_library.Stop(), 1);
}

TEST_F(ControlFile, AStartWithNothingWholeToReadFails)
{
    // Built-in settings would drop the pass order and the database the
    // policy needs; the filter tries the start again later.
    for (const char *text : {"[Order]\nCategories = 11\n[Engine]\nDatabase = x.zrdb", "",
                             "[Order]\nCategories = 11, 8F\n"}) {
        Write(text);
        EXPECT_EQ(m_library.Start(""), -304) << text;
    }
    Write(kGood);
    EXPECT_EQ(m_library.Start(""), 1);
    EXPECT_EQ(Rating(), "4a/20");
    // Started again on another file that is not whole: no rating at all
    // rather than one on the built-in settings.
    m_copy.WriteFile("other.ini", "[Order]\nCategories = 11\n[Engine]\nDatabase = x.zrdb");
    EXPECT_EQ(m_library.Start("other.ini"), -304);
    EXPECT_EQ(Rating(), "status -301");
    EXPECT_EQ(m_library.Start(""), 1);
    EXPECT_EQ(Rating(), "4a/20");
    EXPECT_EQ(m_library.Stop(), 1);
}

} // namespace
