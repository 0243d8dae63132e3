/*
 * Checks how CCsv splits a text into items and joins items into a text. One table gives texts and
 * their items; a second gives lists whose joined text must split back into the same list. The
 * single list that cannot make that trip has a test of its own.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "config/Csv.h"

namespace {

using Items = std::list<std::string>;

struct SplitCase {
    const char *pszText;
    Items items;
};

class CsvSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplitTest, GivesTheItems)
{
    CCsv csv;
    csv.m_lstItems = {"left", "over"}; // Split replaces what was there
    csv.Split(GetParam().pszText);
    EXPECT_EQ(csv.m_lstItems, GetParam().items) << "text: " << GetParam().pszText;
}

// Blanks and empty items are kept, so "a,b," gives three items. A doubled quote stands for one
// quote outside a quoted item as well: the text of just two quotes is one item holding a quote,
// not an empty item.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvSplitTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{",", {"", ""}}, SplitCase{"a", {"a"}},
                      SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{"a,b,", {"a", "b", ""}},
                      SplitCase{",a", {"", "a"}}, SplitCase{"a, b", {"a", " b"}},
                      SplitCase{"Jpg ,GIF", {"Jpg ", "GIF"}}, SplitCase{"\"x,y\",z", {"x,y", "z"}},
                      SplitCase{"\"say \"\"hi\"\", ok\",z", {"say \"hi\", ok", "z"}},
                      SplitCase{"a\"\"b", {"a\"b"}}, SplitCase{"\"\"", {"\""}},
                      // An unclosed quote keeps the rest of the text in one item.
                      SplitCase{"\"a,b,c", {"a,b,c"}}));

struct JoinCase {
    Items items;
    const char *pszText;
};

class CsvToStringTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(CsvToStringTest, JoinsAndSplitsBack)
{
    CCsv csv;
    csv.m_lstItems = GetParam().items;
    const std::string text = csv.ToString();
    EXPECT_EQ(text, GetParam().pszText);

    CCsv back;
    back.Split(text);
    EXPECT_EQ(back.m_lstItems, GetParam().items);
}

// Only a comma makes ToString enclose an item in quotes; a quote alone is merely doubled, which
// Split undoes without enclosing quotes.
INSTANTIATE_TEST_SUITE_P(
    Lists, CsvToStringTest,
    ::testing::Values(JoinCase{{}, ""}, JoinCase{{"4A", "4B", "5C"}, "4A,4B,5C"},
                      JoinCase{{"", ""}, ","}, JoinCase{{"a", "", "b", ""}, "a,,b,"},
                      JoinCase{{" b", "c "}, " b,c "}, JoinCase{{"x,y", "z"}, "\"x,y\",z"},
                      JoinCase{{"a\"b"}, "a\"\"b"},
                      JoinCase{{"say \"hi\", ok"}, "\"say \"\"hi\"\", ok\""}));

TEST(CsvTest, OneEmptyItemJoinsToTheEmptyText)
{
    // The one list that does not survive a round trip: "" splits into no items.
    CCsv csv;
    csv.m_lstItems = {""};
    EXPECT_EQ(csv.ToString(), "");
}

} // namespace
