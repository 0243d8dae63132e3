#include <gtest/gtest.h>

#include <crypt.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "Bypass.h"
#include "Languages.h"
#include "PageText.h"
#include "Redirects.h"
#include "Templates.h"

namespace {

TEST(BlockPageText, EscapesWhatHtmlGivesAMeaning)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://x.example/<script>alert(1)</script>",
         "http://x.example/&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
        {"line\r\nSet-Cookie: x", "line  Set-Cookie: x"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad \xFF\xC0\xAF end", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(EscapeHtml(in), out) << in;
}

TEST(BlockPageText, QueryFieldsAreDecodedWithLimits)
{
    std::map<std::string, std::string> fields;
    std::string error;
    ASSERT_TRUE(
        ParseQuery("policy=pupils&url=http%3A%2F%2Fa.example%2F%3Fq%3D1&user=a+b", fields, error));
    EXPECT_EQ(fields["policy"], "pupils");
    EXPECT_EQ(fields["url"], "http://a.example/?q=1");
    EXPECT_EQ(fields["user"], "a b");
    // Squid may escape the whole of %o once more.
    // As deny_info's %o writes them: quoted for HTML, escaped for a URL.
    ASSERT_TRUE(ParseQuery("policy%3Dpupils%26amp%3Bcode%3D4A%3Burl%3Dhttp%253A%252F%252Fx%252F",
                           fields, error))
        << error;
    EXPECT_EQ(fields["code"], "4A");
    EXPECT_EQ(fields["url"], "http://x/");

    const std::vector<std::string> refused = {
        "url=%ZZ",
        "url=%4",
        "a=1&a=2",
        "url=" + std::string(kMaxField + 1, 'x'),
        std::string(kMaxQuery + 1, 'x'),
        "nofields",
    };
    for (const std::string &query : refused)
        EXPECT_FALSE(ParseQuery(query, fields, error)) << query.substr(0, 40);
    std::string many;
    for (size_t i = 0; i <= kMaxFields; ++i)
        many += "f" + std::to_string(i) + "=1&";
    EXPECT_FALSE(ParseQuery(many, fields, error));
}

TEST(BlockPageLanguages, AcceptLanguageChoosesByQuality)
{
    const std::vector<std::string> available = {"de", "en", "fr"};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fr-CH, fr;q=0.9, en;q=0.8", "fr"},
        {"en;q=0.5, de;q=0.9", "de"},
        {"it, *;q=0.1", "en"},
        {"fr;q=0, en", "en"},
        {"DE-at", "de"},
        {"", "en"},
        {"it", "en"},
        {"fr;q=1.5, de;q=abc, en;q=0.2", "en"}, // malformed q-values are left out
        {"<script>, fr", "fr"},
    };
    for (const auto &[header, want] : cases)
        EXPECT_EQ(ChooseLanguage(header, available, "en"), want) << header;
    const auto parsed = ParseAcceptLanguage("a;q=0.5, b, c;q=0.5");
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0].tag, "b");
    EXPECT_EQ(parsed[1].tag, "a");
}

class TemplateFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/zype-blockpage-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    void Write(const std::string &file, const std::string &text)
    {
        std::ofstream(m_dir + "/" + file, std::ios::binary) << text;
    }
    std::string m_dir;
};

TEST_F(TemplateFolder, PagesPerPolicyAndLanguage)
{
    Write("default.en.html", "<p>{{category}} {{url}}</p>{{bypass}}");
    Write("default.fr.html", "<p>FR {{category}}</p>");
    Write("pupils.de.html", "<p>DE {{ policy }}</p>");
    Write("categories.fr", "# names\n4A = Jeux d'argent\nreason.default_block = liste\n");
    Write("categories.en", "4A = Gambling\n");
    TemplateSet set;
    std::string error;
    ASSERT_TRUE(set.Load(m_dir, error)) << error;
    std::string language;
    EXPECT_EQ(set.Page("staff", "fr", language).Render({{"category", "<b>"}}),
              "<p>FR &lt;b&gt;</p>");
    EXPECT_EQ(language, "fr");
    EXPECT_EQ(set.Page("pupils", "fr, de;q=0.5", language).Render({{"policy", "pupils"}}),
              "<p>DE pupils</p>");
    EXPECT_EQ(language, "de");
    EXPECT_EQ(set.Page("", "it", language).Render({{"url", "a\"b"}, {"bypass", "<form></form>"}}),
              "<p> a&quot;b</p><form></form>");
    EXPECT_EQ(set.CategoryName("4A", "fr"), "Jeux d'argent");
    EXPECT_EQ(set.CategoryName("4A", "de"), "Gambling");
    EXPECT_EQ(set.CategoryName("27", "fr"), "");
    EXPECT_EQ(set.CategoryName("reason.default_block", "fr"), "liste");
}

TEST_F(TemplateFolder, BadTemplatesAreRefusedWithTheirPlace)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"default.en.html", "ok\n<p>{{categroy}}</p>",
         "default.en.html:2: unknown field {{categroy}}"},
        {"default.en.html", "<p>{{url</p>\n}}", "default.en.html:1: \"{{\" without \"}}\""},
        {"default.en.html", "\xFF", "bytes that are no UTF-8"},
        {"default.en.html", std::string(300 * 1024, 'x'), "over 262144 bytes"},
        {"bypass.en.html", "{{bypass}}", "unknown field {{bypass}}"},
        {"default.fr.html", "{{token}}", "unknown field {{token}}"},
        {"notes.txt", "x", "not NAME.LANG.html nor categories.LANG"},
        {"categories.en", "4A Gambling", "categories.en:1: not \"CODE = name\""},
        {"default.fr.html", "fine", "no default.en.html"},
    };
    for (const auto &[file, text, want] : cases) {
        std::system(("rm -f '" + m_dir + "'/*").c_str());
        if (file != "default.en.html" && file != "default.fr.html")
            Write("default.en.html", "fine");
        Write(file, text);
        TemplateSet set;
        std::string error;
        EXPECT_FALSE(set.Load(m_dir, error)) << file;
        EXPECT_NE(error.find(want), std::string::npos) << error;
    }
}

TEST(BlockPageBypass, RulesPasswordsAndTokens)
{
    BypassRules rules;
    std::string error;
    ASSERT_TRUE(rules.AddRule("pupils=4A,31", error)) << error;
    EXPECT_FALSE(rules.AddRule("pupils", error));
    EXPECT_FALSE(rules.AddRule("pupils=4A,", error));
    EXPECT_TRUE(rules.Allows("pupils", "4A"));
    EXPECT_FALSE(rules.Allows("pupils", "27"));
    EXPECT_FALSE(rules.Allows("staff", "4A"));
    EXPECT_TRUE(rules.CheckNever({{"4A", "Gambling"}}, error));
    BypassRules never;
    ASSERT_TRUE(never.AddRule("pupils=27", error));
    EXPECT_FALSE(never.CheckNever({{"27", "Malware"}}, error));
    EXPECT_NE(error.find("never opened"), std::string::npos);

    crypt_data data{};
    const char *salt = crypt_gensalt_rn("$6$", 0, nullptr, 0, data.setting, sizeof data.setting);
    ASSERT_NE(salt, nullptr);
    const std::string hash = crypt_rn("lesson-42", salt, &data, sizeof data);
    EXPECT_TRUE(PasswordMatches("lesson-42", hash));
    EXPECT_FALSE(PasswordMatches("lesson-43", hash));
    EXPECT_FALSE(PasswordMatches("", hash));

    ASSERT_TRUE(rules.LoadPasswords("# teachers\nmme:" + hash + ":pupils\nroot:" + hash + ":*\n",
                                    "pw", error))
        << error;
    EXPECT_TRUE(rules.Grantor("mme", "lesson-42", "pupils"));
    EXPECT_FALSE(rules.Grantor("mme", "lesson-42", "staff"));
    EXPECT_TRUE(rules.Grantor("root", "lesson-42", "staff"));
    EXPECT_FALSE(rules.Grantor("mme", "wrong", "pupils"));
    EXPECT_FALSE(rules.Grantor("pupil", "lesson-42", "pupils"));
    for (const std::string &bad :
         std::vector<std::string>{"mme:plaintext:pupils", "mme:$1$abc$def:pupils", "mme:" + hash,
                                  "mme:" + hash + ":pupils\nmme:" + hash + ":x"})
        EXPECT_FALSE(rules.LoadPasswords(bad, "pw", error)) << bad;

    const std::string key(32, 'k');
    const std::string token = FormToken(key, "pupils\n4A\ncasino.example\nclient:10.0.0.7", 1000);
    EXPECT_TRUE(TokenValid(key, token, "pupils\n4A\ncasino.example\nclient:10.0.0.7", 1000 + 60));
    EXPECT_FALSE(TokenValid(key, token, "pupils\n4A\ncasino.example\nclient:10.0.0.8", 1060));
    EXPECT_FALSE(TokenValid(key, token, "pupils\n4A\ncasino.example\nclient:10.0.0.7", 1000 + 901));
    EXPECT_FALSE(TokenValid(std::string(32, 'x'), token,
                            "pupils\n4A\ncasino.example\nclient:10.0.0.7", 1060));
    EXPECT_FALSE(TokenValid(key, "2000." + token.substr(5),
                            "pupils\n4A\ncasino.example\nclient:10.0.0.7", 2010));
}

TEST(BlockPageRedirects, PoliciesWithAPageElsewhere)
{
    std::map<std::string, std::string> redirects;
    std::string error;
    ASSERT_TRUE(
        ParseRedirects("# from squidGuard\npupils http://block.example/?a=%a&t=%n&u=%u&x=%x%%\n",
                       "pages", redirects, error))
        << error;
    EXPECT_EQ(
        ExpandRedirect(redirects["pupils"], {{"client", "10.0.0.7"},
                                             {"category", "Jeux d'argent"},
                                             {"url", "http://a.example/\r\nSet-Cookie: x"}}),
        "http://block.example/"
        "?a=10.0.0.7&t=Jeux%20d%27argent&u=http%3A%2F%2Fa.example%2F%0D%0ASet-Cookie%3A%20x&x=%x%");
    for (const char *bad : {"pupils", "pupils ftp://x/", "pupils http://a b/",
                            "pupils http://a/\npupils http://b/", " http://a/"})
        EXPECT_FALSE(ParseRedirects(bad, "pages", redirects, error)) << bad;
}

} // namespace
