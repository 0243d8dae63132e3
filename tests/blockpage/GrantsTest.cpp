#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Grants.h"

namespace {

const std::string kKey(40, 'K');

TEST(Grants, WrittenTextIsReadBack)
{
    const std::vector<Grant> grants = {{"client:10.0.0.7", "www.casino.example", "4A", 2000},
                                       {"user:alice", "video.example", "31", 3000}};
    const std::string text = FormatGrants(grants, kKey);
    std::vector<Grant> read;
    std::string error;
    ASSERT_TRUE(ParseGrants(text, kKey, read, error)) << error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].who, "user:alice");
    EXPECT_EQ(read[0].expires, 2000);
}

TEST(Grants, ForgedCutOrEditedFilesAreRefusedWhole)
{
    const std::string text =
        FormatGrants({{"client:10.0.0.7", "www.casino.example", "4A", 2000}}, kKey);
    std::string edited = text;
    edited.replace(edited.find("2000"), 4, "9999");
    std::string otherKey =
        FormatGrants({{"client:10.0.0.7", "evil.example", "27", 2000}}, std::string(40, 'X'));
    const std::string unsigned_ = "zype-bypass-grants 1\ngrant client:10.0.0.7 a.example 4A 9\n";
    // A line out of form, signed: refused as well (the service never writes one).
    const std::string badLine = [&] {
        std::string body = "zype-bypass-grants 1\ngrant client:10.0.0.7 a.example 4A\n";
        return body + "mac " + GrantMac(kKey, body) + "\n";
    }();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {edited, "does not verify"},
        {otherKey, "does not verify"},
        {unsigned_, "no mac line"},
        {text.substr(0, text.size() - 5), "no mac line"},
        {text.substr(0, 30), "no mac line"},
        {"", "not a grants file"},
        {"grant client:1 a 4A 9\n", "not a grants file"},
        {badLine, "line 2"},
        {text + "grant user:x y.example 4A 99999999999\n", "does not verify"},
    };
    for (const auto &[file, want] : cases) {
        std::vector<Grant> read;
        std::string error;
        EXPECT_FALSE(ParseGrants(file, kKey, read, error)) << file;
        EXPECT_TRUE(read.empty());
        EXPECT_NE(error.find(want), std::string::npos) << error;
    }
}

TEST(Grants, SiteOfAUrl)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://User@WWW.Casino.example:80/x?y", "www.casino.example"},
        {"www.casino.example:443", "www.casino.example"},
        {"https://casino.example./", "casino.example"},
        {"http://[2001:db8::1]:8080/", "[2001:db8::1]"},
        {"http:///x", ""},
        {"http://a b/", ""},
    };
    for (const auto &[url, site] : cases)
        EXPECT_EQ(GrantSite(url), site) << url;
}

TEST(Grants, BookFollowsTheFileAndRefusesAForgedOne)
{
    char name[] = "/tmp/zype-grants-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    const std::string path = GrantsFile(dir);
    const auto write = [&](const std::string &text) {
        const std::string temporary = path + ".t";
        std::ofstream(temporary, std::ios::binary) << text;
        chmod(temporary.c_str(), 0600);
        ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0);
    };
    GrantBook book(path, kKey);
    EXPECT_EQ(book.Find("10.0.0.7", "-", "http://www.casino.example/", "4A", 100), nullptr);
    write(FormatGrants({{"client:10.0.0.7", "www.casino.example", "4A", 200},
                        {"user:alice", "video.example", "31", 200}},
                       kKey));
    EXPECT_NE(book.Find("10.0.0.7", "-", "http://www.casino.example/a", "4A", 101), nullptr);
    EXPECT_NE(book.Find("10.9.9.9", "alice", "video.example:443", "31", 101), nullptr);
    EXPECT_EQ(book.Find("10.0.0.8", "-", "http://www.casino.example/a", "4A", 101), nullptr);
    EXPECT_EQ(book.Find("10.0.0.7", "-", "http://www.casino.example/a", "27", 101), nullptr);
    EXPECT_EQ(book.Find("10.0.0.7", "-", "http://casino.example/a", "4A", 101), nullptr);
    EXPECT_EQ(book.Find("10.0.0.7", "-", "http://www.casino.example/a", "4A", 200), nullptr);
    // Edited: no grant counts, and the book says why.
    std::string text = FormatGrants({{"client:10.0.0.7", "www.casino.example", "4A", 200}}, kKey);
    text.replace(text.find(" 200"), 4, " 900");
    write(text);
    EXPECT_EQ(book.Find("10.0.0.7", "-", "http://www.casino.example/a", "4A", 102), nullptr);
    EXPECT_NE(book.Problem().find("does not verify"), std::string::npos) << book.Problem();
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
