// The compiled list answers exactly what the literal walk answers: on random
// lists and URLs over small alphabets (so that they meet often), and on a corpus
// of real-shaped entries and URLs. The first differing case is printed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RandomText.h"
#include "ReferenceWalk.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"

namespace {

// Compares both on every URL; returns the first difference as text, else empty.
std::string FirstDifference(const std::vector<std::string> &entries,
                            const std::vector<std::string> &urls)
{
    CMatchingUrlList list;
    ReferenceWalk walk;
    for (const std::string &entry : entries) {
        const bool added = list.AddUrl(entry.c_str());
        if (added != walk.AddUrl(entry.c_str()))
            return "entry \"" + entry + "\" added by one side only";
    }
    for (const std::string &text : urls) {
        CMatchingUrl url;
        if (!url.Parse(text.c_str()))
            return "URL \"" + text + "\" not parsed";
        const bool expected = walk.IsMatch(url);
        if (list.IsMatch(url) != expected) {
            std::string entryTexts;
            for (const std::string &entry : entries)
                entryTexts += " \"" + entry + "\"";
            return "URL \"" + text + "\" walk " + (expected ? "matches" : "misses") +
                   ", index does not; entries:" + entryTexts;
        }
    }
    return {};
}

std::string RandomPiece(std::mt19937 &random, const char *alphabet, size_t maxLength)
{
    static const char *const kSchemes[] = {"", "", "http://", "HTTP://", "https://"};
    std::string text = kSchemes[std::uniform_int_distribution<int>(0, 4)(random)];
    text += RandomText(random, alphabet, maxLength);
    // Now and then an escape, decoded on both sides.
    if (std::uniform_int_distribution<int>(0, 7)(random) == 0)
        text.insert(std::uniform_int_distribution<size_t>(0, text.size())(random), "%61");
    return text;
}

TEST(UrlListIndex, AgreesWithTheWalkOnRandomListsAndUrls)
{
    std::mt19937 random(20261224);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> entries(std::uniform_int_distribution<size_t>(1, 24)(random));
        for (std::string &entry : entries)
            entry = RandomPiece(random, "ab.*/:", 9);
        std::vector<std::string> urls(40);
        for (std::string &url : urls)
            url = RandomPiece(random, "abA./:?", 11);
        const std::string difference = FirstDifference(entries, urls);
        ASSERT_TRUE(difference.empty()) << difference;
    }
}

// Entries of every shape administrators write, each key kind of the index among
// them, against URLs that meet them, nearly meet them, or neither.
TEST(UrlListIndex, AgreesWithTheWalkOnRealShapedUrls)
{
    // The long host gives keys longer than the index files them by.
    const std::vector<std::string> hosts = {
        "shop.example", "www.shop.example",   "news.example.org",
        "192.168.1.1",  "cdn.static.example", std::string(120, 'l') + ".long.example"};
    std::vector<std::string> entries;
    for (const std::string &h : hosts) {
        for (const std::string &e : std::vector<std::string>{
                 "http://" + h + "/*", "https://" + h + "*", h, h + "/*", "*." + h + "/*",
                 "http://*." + h + "/*", "http://" + h + "/img/*.jpg", "*/ads/" + h + "/*",
                 "*" + h + "*", "http://" + h + ":8080/", "HTTP://" + h + "/Index.HTML", "*/" + h,
                 "*://" + h + "/a*b*c", "*.jpg", "*?id=*"})
            entries.push_back(e);
    }
    std::vector<std::string> urls;
    for (const std::string &h : hosts) {
        for (const char *scheme : {"", "http://", "https://", "HTTP://"}) {
            // The same host with one byte changed in its middle.
            std::string middle = h;
            middle[middle.size() / 2] = 'q';
            for (const std::string &host :
                 {h, "www." + h, "x" + h, h + ".other.test", h + ":8080", middle}) {
                for (const std::string &path : std::vector<std::string>{
                         "", "/", "/index.html", "/img/logo.jpg", "/ads/" + h + "/x", "/" + h,
                         "/a/b/c", "/p?id=7", "/%49ndex.html", "/" + std::string(100, 'p') + "/x"})
                    urls.push_back(std::string(scheme) + host + path);
            }
        }
    }
    // The whole list, and each shape on its own (a lone entry meets no other).
    std::string difference = FirstDifference(entries, urls);
    ASSERT_TRUE(difference.empty()) << difference;
    for (const std::string &entry : entries) {
        difference = FirstDifference({entry}, urls);
        ASSERT_TRUE(difference.empty()) << difference;
    }
}

// Keys of every length from 1 to 70 bytes (shorter than a word, whole words,
// words and a part, longer than the index files them by) in every key kind,
// against texts that show the key, show it but for its first, a middle or its
// last byte, or show one byte more or less of it.
TEST(UrlListIndex, AgreesWithTheWalkOnKeysOfEveryLength)
{
    for (size_t length = 1; length <= 70; ++length) {
        std::string key;
        for (size_t i = 0; i < length; ++i)
            key += static_cast<char>('a' + (i * 7) % 26);
        const std::vector<std::string> entries = {key,        key + "*",        "*" + key,
                                                  "*/" + key, "*/" + key + "*", "*/*" + key};
        std::vector<std::string> variants = {key, key + "q", key.substr(0, length - 1)};
        for (const size_t at : {size_t{0}, length / 2, length - 1}) {
            variants.push_back(key);
            variants.back()[at] = '-';
        }
        std::vector<std::string> urls;
        for (const std::string &v : variants) {
            for (const std::string &site : {v, "x" + v, v + "x"})
                for (const std::string &path : {std::string(), "/" + v, "/x" + v, "/" + v + "x"})
                    urls.push_back(site + path);
        }
        const std::string difference = FirstDifference(entries, urls);
        ASSERT_TRUE(difference.empty()) << "length " << length << ": " << difference;
    }
}

// Only entries without any literal head, tail or exact part are walked on every
// question; everything else is filed under a key.
TEST(UrlListIndex, WalksOnlyEntriesWithoutAKey)
{
    CMatchingUrlList list;
    for (const char *entry : {"http://a.example/*", "*.b.example/*", "https://c.example*",
                              "*/ads/*", "*/x.gif", "*", "*ads*", "**"})
        ASSERT_TRUE(list.AddUrl(entry)) << entry;
    EXPECT_EQ(list.GetIndex().ResidueSize(), 3u);
}

} // namespace
