// The one walk over an ordinary URL against the functions it stands in for:
// whatever it calls ordinary is valid, its own plain form, its bare form is
// the URL up to its query, split, named and parsed exactly as the literal
// functions do it; and it calls the URLs that
// hosts send most ordinary.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "DisguiseTable.h"
#include "RandomText.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlText.h"
#include "url/OrdinaryUrl.h"
#include "url/PlainUrl.h"
#include "url/UrlString.h"
#include "url/UrlValidity.h"

namespace {

// The first way the layout of an ordinary URL differs from the literal
// functions' answers; empty when it agrees with all of them.
std::string Disagreement(std::string_view url, const OrdinaryUrl &layout)
{
    if (!IsValidUrl(url))
        return "invalid";
    if (!IsPlainAlready(url))
        return "not plain by the cheap look";
    std::string plain;
    MakePlainUrl(url, plain);
    if (plain != url)
        return "plain form \"" + plain + "\"";
    const SiteSplit split = SplitSite(url);
    if (split.hostStart != layout.hostStart || split.siteEnd != layout.siteEnd)
        return "split";
    if (layout.FileName(url) != CUrlString::FileNameOf(CUrlString::PathOf(url)))
        return "file name \"" + std::string(layout.FileName(url)) + "\"";
    CMatchingUrl literal, laidOut;
    if (!literal.Parse(url) || !laidOut.Parse(url, layout))
        return "not parsed";
    if (literal.GetSite() != laidOut.GetSite() || literal.GetPath() != laidOut.GetPath())
        return "parsed as \"" + laidOut.GetSite() + "\" \"" + laidOut.GetPath() + "\"";
    // The bare form is the URL up to its query, parsed as the scan parses it.
    std::string bare;
    MakeBareUrl(url, bare);
    if (bare != url.substr(0, layout.fileEnd))
        return "bare form \"" + bare + "\"";
    OrdinaryUrl bareLayout = layout;
    bareLayout.escaped = false;
    bareLayout.fileEnd = bare.size();
    CMatchingUrl literalBare, laidOutBare;
    if (!literalBare.Parse(bare) || !laidOutBare.Parse(url.substr(0, layout.fileEnd), bareLayout))
        return "bare form not parsed";
    if (literalBare.GetSite() != laidOutBare.GetSite() ||
        literalBare.GetPath() != laidOutBare.GetPath())
        return "bare form parsed as \"" + laidOutBare.GetSite() + "\" \"" + laidOutBare.GetPath() +
               "\"";
    return {};
}

TEST(OrdinaryUrl, AgreesWithTheLiteralFunctionsOnRandomUrls)
{
    std::mt19937 random(1225);
    static const char *const kStarts[] = {"",       "http://",   "HTTP://",        "https://",
                                          "ftp://", "ws://u@",   "Svn+SSH-1.0://", "1http://",
                                          "http:/", "ht\ttp://", "http//",         "h://"};
    static const char *const kHosts[] = {"a.b",   "A.B",   "a.b.", "0x7f.1", "[::1]", "%61.b",
                                         "a.b:8", "u@a.b", "",     "a b",    "a\x7f", "\xc3\xa9.b",
                                         "a\\b",  "a#b",   "a?b",  "fe80::1"};
    // Every other URL only with bytes an ordinary URL may hold.
    constexpr const char kTail[] = "ab/./?#%2eA \\\t:@[;\x01\x7f\x80\xC0\xAE\xC3";
    constexpr std::string_view kMildTail = "abab/.?%%2e41A ;";
    size_t ordinary = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string url = kStarts[std::uniform_int_distribution<size_t>(0, 11)(random)];
        url += kHosts[std::uniform_int_distribution<size_t>(0, 15)(random)];
        // Most URLs go on with a path.
        if (std::uniform_int_distribution<int>(0, 3)(random) != 0)
            url += '/';
        url += RandomText(random,
                          round % 2 ? kMildTail : std::string_view(kTail, sizeof(kTail) - 1), 12);
        OrdinaryUrl layout;
        if (!SurveyOrdinaryUrl(url, layout))
            continue;
        ++ordinary;
        const std::string disagreement = Disagreement(url, layout);
        ASSERT_TRUE(disagreement.empty()) << '"' << url << "\": " << disagreement;
    }
    EXPECT_GT(ordinary, 4000u);
}

TEST(OrdinaryUrl, AgreesWithTheLiteralFunctionsOnTheDisguiseTable)
{
    for (const DisguiseRow &row : DisguiseTable()) {
        OrdinaryUrl layout;
        // Rows that the survey declines are passed over; those it accepts must agree in full, even
        // though the table is about disguises.
        if (SurveyOrdinaryUrl(row.url, layout)) {
            EXPECT_EQ(Disagreement(row.url, layout), "") << row.url << " (" << row.note << ")";
        }
    }
}

TEST(OrdinaryUrl, Table)
{
    struct {
        std::string_view url;
        bool ordinary;
        std::string_view fileName;
    } cases[] = {
        {"http://www.news.example/2024/06/story.html?ref=home", true, "story.html"},
        {"HTTPS://Shop.Example/A/B.HTML?q=%2e%2e/..//x", true, "B.HTML"},
        {"ftp://files.example/pub/x.tar.gz", true, "x.tar.gz"},
        {"http://cdn.example/ads/b499/x", true, "x"},
        {"http://a.example/", true, ""},
        {"http://a.example/dir/?q=a/b.png", true, ""},
        {"http://a.example/a b.png", true, "a b.png"},
        {"http://a.example/caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"http://a.example/x?a;b", true, "x"},
        {"http://a.example/x?q=%41%5a%2f", true, "x"},
        // Left to the literal functions.
        {"http://a.example", false, ""},
        {"http://a.example?q/x", false, ""},
        {"a.example/x", false, ""},
        {"a.example:443", false, ""},
        {"http://a.example:8080/", false, ""},
        {"http://u@a.example/", false, ""},
        {"http://[::1]/", false, ""},
        {"http://127.0.0.1/", false, ""},
        {"http://a.example./", false, ""},
        {"http://a%2eexample/", false, ""},
        {"http://a.example/%41", false, ""},
        {"http://a.example//x", false, ""},
        {"http://a.example/./x", false, ""},
        {"http://a.example/x#top", false, ""},
        {"http://a.example/x?\x7f", false, ""},
        {"http://a.example/x\t", false, ""},
        {"http://a.example\\x/", false, ""},
        {"http://a.example/a:b", false, ""},
        {"http://a.example/a;b/x", false, ""},
        {"http://a.example/x;jsessionid=1", false, ""},
        {"http://a.example/\xC0\xAE\xC0\xAE/x", false, ""},
        {"http://a.example/\xE0\x80\xAE", false, ""},
        {"http://a.example/\xF0\x80\x80\xAE", false, ""},
        {"http://a.example/x?\xC0\xAE", true, "x"},
        {"http:///x", false, ""},
    };
    for (const auto &c : cases) {
        OrdinaryUrl layout;
        ASSERT_EQ(SurveyOrdinaryUrl(c.url, layout), c.ordinary) << c.url;
        if (c.ordinary) {
            EXPECT_EQ(layout.FileName(c.url), c.fileName) << c.url;
            EXPECT_EQ(Disagreement(c.url, layout), "") << c.url;
        }
    }
}

} // namespace
