// Category names for the host's output, from a category map.
#include <gtest/gtest.h>

#include "CategoryNames.h"
#include "RatingDbSupport.h"

namespace {

TEST(CategoryNames, NamesEachCodeAfterItsFolder)
{
    CategoryNames names;
    std::vector<std::string> errors;
    ASSERT_TRUE(names.Load((DataFolder() / "tree" / "categories.map").string(), &errors));
    // "4A" and "4a" must find the same folder, while an unmapped code, an empty one and one that
    // is not hexadecimal all give an empty name.
    const struct {
        const char *code;
        const char *name;
    } cases[] = {
        {"4A", "gambling"}, {"4a", "gambling"}, {"27", "malware"}, {"1C", "ads"},
        {"3A", "adult"},    {"99", ""},         {"", ""},          {"ER", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names.NameOf(c.code), c.name) << c.code;
}

TEST(CategoryNames, AMapWithBadLinesOrNoFileIsRefused)
{
    CTempFolder folder("zycatnames");
    const auto shared = folder.Path() / "shared.map";
    // The same code in two letter cases counts as shared, and the score after the comma is
    // accepted as an attribute.
    WriteBytes(shared, "first = 4a\nsecond = 4A, score 9\n");
    CategoryNames names;
    ASSERT_TRUE(names.Load(shared.string(), nullptr));
    EXPECT_EQ(names.NameOf("4A"), "first"); // the first folder of a shared code

    const auto bad = folder.Path() / "bad.map";
    WriteBytes(bad, "good = 4A\nbad = 4A, colour 3\n");
    std::vector<std::string> errors;
    EXPECT_FALSE(names.Load(bad.string(), &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              bad.string() + ":2: expected \"level N\" or \"score N\", found \"colour 3\"");
    // The refused map also drops the names of the earlier good one, so neither "first" nor "good"
    // is left.
    EXPECT_TRUE(names.Empty());

    EXPECT_FALSE(names.Load((folder.Path() / "none.map").string(), &errors));
    // The vector still held the message of the bad map before this call; exactly one entry now
    // means that Load replaces old messages instead of adding to them.
    EXPECT_EQ(errors, std::vector<std::string>{(folder.Path() / "none.map").string() +
                                               ": cannot read the category map"});
}

} // namespace
