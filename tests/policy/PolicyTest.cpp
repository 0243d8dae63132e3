// Which policy decides a request: sources, users, time windows (across
// midnight and across the week's end), IPv6, the first-match order and "no
// policy"; the policy file's errors and the conditions that can never match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "Options.h"
#include "PolicyFile.h"
#include "PolicyOptions.h"
#include "PolicySelector.h"
#include "TimeWindow.h"

namespace {

constexpr int kSun = 0, kMon = 1, kTue = 2, kFri = 5, kSat = 6;

int At(int hour, int minute) { return hour * 60 + minute; }

TEST(TimeWindows, HoldFromStartToBeforeEnd)
{
    struct Case {
        const char *windows;
        int day;
        int minute;
        bool holds;
    };
    const Case cases[] = {
        {"Mon-Fri 08:00-16:00", kMon, At(8, 0), true},
        {"Mon-Fri 08:00-16:00", kMon, At(7, 59), false},
        {"Mon-Fri 08:00-16:00", kFri, At(15, 59), true},
        {"Mon-Fri 08:00-16:00", kFri, At(16, 0), false},
        {"Mon-Fri 08:00-16:00", kSat, At(9, 0), false},
        {"08:00-16:00", kSun, At(9, 0), true},
        // Across midnight: the night belongs to the day it starts on.
        {"Fri 22:00-06:00", kFri, At(23, 30), true},
        {"Fri 22:00-06:00", kSat, At(5, 59), true},
        {"Fri 22:00-06:00", kSat, At(6, 0), false},
        {"Fri 22:00-06:00", kFri, At(5, 0), false},
        {"Fri 22:00-06:00", kSat, At(23, 0), false},
        // Across the week's end, by day range and by a night starting on Sunday... and Saturday.
        {"Fri-Mon 10:00-11:00", kSat, At(10, 30), true},
        {"Fri-Mon 10:00-11:00", kSun, At(10, 30), true},
        {"Fri-Mon 10:00-11:00", kMon, At(10, 30), true},
        {"Fri-Mon 10:00-11:00", kTue, At(10, 30), false},
        {"Sat 23:00-01:00", kSun, At(0, 30), true},
        {"Sun 23:00-01:00", kMon, At(0, 30), true},
        {"Sun 23:00-01:00", kSun, At(0, 30), false},
        // An end equal to its start: a whole day from the start on.
        {"Mon 12:00-12:00", kTue, At(11, 59), true},
        {"Mon 12:00-12:00", kTue, At(12, 0), false},
        {"Mon 12:00-12:00", kMon, At(11, 59), false},
        // Several windows: any of them.
        {"Mon 08:00-09:00, sat 10:00-11:00", kSat, At(10, 0), true},
        {"Mon 08:00-09:00, sat 10:00-11:00", kMon, At(10, 0), false},
    };
    for (const Case &c : cases) {
        std::vector<TimeWindow> windows;
        std::string error;
        ASSERT_TRUE(ParseTimeWindows(c.windows, windows, error)) << c.windows << ": " << error;
        EXPECT_EQ(AnyHolds(windows, WeekMoment{c.day, c.minute}), c.holds)
            << c.windows << " on day " << c.day << " at minute " << c.minute;
    }
}

// A window across midnight longer than 12 hours is most likely reversed.
TEST(TimeWindows, WarnAboutALongNight)
{
    const struct {
        const char *window;
        const char *warning;
    } cases[] = {
        {"13:00-12:00",
         "13:00-12:00 crosses midnight and lasts 23 hours; 12:00-13:00 is the time within one day"},
        {"Mon 18:30-07:00", "18:30-07:00 crosses midnight and lasts 12 hours 30 minutes; "
                            "07:00-18:30 is the time within one day"},
        {"Mon 12:00-12:00", "12:00-12:00 crosses midnight and lasts 24 hours"},
        {"Fri 22:00-06:00", ""},
        {"18:00-06:00", ""},
        {"08:00-16:00", ""},
    };
    for (const auto &c : cases) {
        std::vector<TimeWindow> windows;
        std::string error;
        ASSERT_TRUE(ParseTimeWindows(c.window, windows, error)) << c.window << ": " << error;
        EXPECT_EQ(LongNightWarning(windows.front()), c.warning) << c.window;
    }
}

TEST(TimeWindows, RefuseWhatIsNotAWindow)
{
    for (const char *text : {"", "Mon", "Mon-Fri", "8:00-16:00", "08:00-24:00", "08:60-09:00",
                             "Mon-Fru 08:00-09:00", "Mon 08:00", "Mon 08:00-09:00,",
                             "Mon,Tue 08:00-09:00", "08:00-09:00-10:00", "Mon - Fri 08:00-09:00"}) {
        std::vector<TimeWindow> windows;
        std::string error;
        EXPECT_FALSE(ParseTimeWindows(text, windows, error)) << "'" << text << "'";
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(TimeWindows, GivenLocalTimeIsItsDayOfTheWeek)
{
    struct Case {
        const char *text;
        bool ok;
        int day;
        int minute;
    };
    const Case cases[] = {
        {"2026-12-25 07:05", true, kFri, At(7, 5)}, {"2000-02-29 23:59", true, 2, At(23, 59)},
        {"2024-03-03 00:00", true, kSun, 0},        {"1900-02-29 10:00", false, 0, 0},
        {"2026-13-01 10:00", false, 0, 0},          {"2026-04-31 10:00", false, 0, 0},
        {"2026-01-01T10:00", false, 0, 0},          {"2026-01-01 24:00", false, 0, 0},
        {"2026-1-01 10:00", false, 0, 0},
    };
    for (const Case &c : cases) {
        WeekMoment at;
        std::string error;
        ASSERT_EQ(ParseWeekMoment(c.text, at, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(at.day, c.day) << c.text;
            EXPECT_EQ(at.minute, c.minute) << c.text;
        }
    }
}

TEST(AddressNetworks, ContainTheirAddressesOnly)
{
    struct Case {
        const char *network;
        const char *client;
        bool contains;
    };
    const Case cases[] = {
        {"10.1.0.0/16", "10.1.255.3", true},
        {"10.1.0.0/16", "10.2.0.1", false},
        {"192.168.7.12", "192.168.7.12", true},
        {"192.168.7.12", "192.168.7.13", false},
        {"10.0.0.0/9", "10.127.1.1", true},
        {"10.0.0.0/9", "10.128.0.1", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "::1", false},
        {"2001:db8:7::/48", "2001:db8:7:ffff::1", true},
        {"2001:db8:7::/48", "2001:db8:8::1", false},
        {"2001:DB8:7::/48", "2001:db8:7::1", true},
        {"::1", "::1", true},
        {"10.1.0.0/16", "::ffff:10.1.2.3", true},
        {"10.1.0.0/16", "010.1.2.3", false},
        {"10.1.0.0/16", "10.1.2", false},
        {"10.1.0.0/16", "-", false},
        {"10.1.0.0/16", "", false},
    };
    for (const Case &c : cases) {
        AddressNetwork network;
        std::string error;
        ASSERT_TRUE(ParseAddressNetwork(c.network, network, error)) << c.network << ": " << error;
        ClientAddress client;
        const bool parsed = ParseClientAddress(c.client, client);
        EXPECT_EQ(parsed && network.Contains(client), c.contains) << c.network << " " << c.client;
    }
    for (const char *bad : {"10.1.0.0/33", "10.1.0.1/16", "10.1.0.0/", "10.1.0.0/x", "300.1.1.1",
                            "2001:db8::/129", "2001:db8::1/32", "host.example", "10.1.0.0/16 "}) {
        AddressNetwork network;
        std::string error;
        EXPECT_FALSE(ParseAddressNetwork(bad, network, error)) << bad;
    }
}

// A policy file on disk with its users file, as the program reads them.
class PolicyFiles : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &text)
    {
        const std::filesystem::path path = m_folder.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    LoadedPolicies Load(const std::string &text) { return LoadPolicyFile(Write("policies", text)); }

    CTempFolder m_folder{"zype-policy"};
};

TEST_F(PolicyFiles, ChooseTheFirstPolicyWhoseConditionsAllHold)
{
    Write("pupils.users", "# one name a line\nAnna\n  bert \n\n");
    const LoadedPolicies loaded = Load("[policy staff]\n"
                                       "config = staff.conf\n"
                                       "sources = 10.1.0.0/16, 192.168.7.12, 2001:db8:7::/48\n"
                                       "time = Mon-Fri 07:00-19:00\n"
                                       "\n"
                                       "[policy pupils]\n"
                                       "config = pupils.conf\n"
                                       "users-file = pupils.users\n"
                                       "time = Mon-Fri 08:00-16:00\n"
                                       "[policy night]\n"
                                       "config = night.conf\n"
                                       "sources = 10.9.0.0/16\n"
                                       "users = Carl, dora\n"
                                       "time = Sun 22:00-02:00\n"
                                       "[policy guests]\n"
                                       "config = guests.conf\n"
                                       "sources = 10.9.0.0/16\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    struct Case {
        const char *client;
        const char *user;
        int day;
        int minute;
        const char *policy; // "" for no policy
    };
    const Case cases[] = {
        {"10.1.2.3", "-", kMon, At(7, 0), "staff"},
        {"10.1.2.3", "anna", kMon, At(9, 0), "staff"}, // first match, though pupils fits too
        {"10.1.2.3", "-", kMon, At(19, 0), ""},        // staff's window has ended
        {"10.1.2.3", "-", kSat, At(10, 0), ""},
        {"2001:db8:7::42", "-", kTue, At(12, 0), "staff"},
        {"2001:db8:8::42", "-", kTue, At(12, 0), ""},
        {"192.168.7.12", "-", kFri, At(18, 59), "staff"},
        {"172.16.0.5", "ANNA", kTue, At(8, 0), "pupils"}, // names compare without case
        {"172.16.0.5", "Bert", kTue, At(15, 59), "pupils"},
        {"172.16.0.5", "bert", kTue, At(16, 0), ""},
        {"172.16.0.5", "-", kTue, At(9, 0), ""},
        {"172.16.0.5", "", kTue, At(9, 0), ""},
        {"172.16.0.5", "annabel", kTue, At(9, 0), ""},
        {"10.9.1.1", "dora", kSun, At(23, 0), "night"},
        {"10.9.1.1", "carl", kMon, At(1, 59), "night"}, // Sunday's night, after midnight
        {"10.9.1.1", "carl", kMon, At(2, 0), "guests"},
        {"10.9.1.1", "-", kSun, At(23, 0), "guests"}, // no user matches no user condition
        {"10.8.1.1", "dora", kSun, At(23, 0), ""},
        {"garbage", "dora", kSun, At(23, 0), ""},
    };
    for (const Case &c : cases) {
        const size_t chosen =
            ChoosePolicy(loaded.set, PolicyRequest{c.client, c.user, WeekMoment{c.day, c.minute}});
        const std::string name = chosen == kNoPolicy ? "" : loaded.set.policies[chosen].name;
        EXPECT_EQ(name, c.policy) << c.client << " " << c.user << " day " << c.day << " minute "
                                  << c.minute;
    }
    EXPECT_EQ(loaded.set.policies[0].config, (m_folder.Path() / "staff.conf").string());
    EXPECT_TRUE(NeverMatching(loaded.set).empty());
}

TEST_F(PolicyFiles, APolicyWithoutConditionsTakesEveryone)
{
    const LoadedPolicies loaded = Load("[policy staff]\nconfig = /a.conf\nsources = 10.0.0.0/8\n"
                                       "[policy default]\nconfig = /b.conf\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    for (const char *client : {"10.0.0.1", "::1", "-", "x"}) {
        const size_t chosen = ChoosePolicy(loaded.set, PolicyRequest{client, "-", WeekMoment{}});
        EXPECT_EQ(chosen, std::string(client) == "10.0.0.1" ? 0u : 1u) << client;
    }
}

TEST_F(PolicyFiles, ReportConditionsThatCanNeverMatch)
{
    Write("empty.users", "# nobody yet\n");
    const LoadedPolicies loaded =
        Load("[policy lab]\nconfig = /a.conf\nsources = 10.1.0.0/16\n"
             "time = Mon-Fri 08:00-18:00\n"
             "[policy lab-mornings]\nconfig = /a.conf\n"
             "sources = 10.1.2.0/24\ntime = Tue 08:00-12:00\n"
             "[policy lab-nights]\nconfig = /a.conf\n"
             "sources = 10.1.2.0/24\ntime = Tue 17:00-19:00\n"
             "[policy nobody]\nconfig = /a.conf\nusers-file = empty.users\n"
             "[policy default]\nconfig = /b.conf\n"
             "[policy late]\nconfig = /c.conf\nusers = anna\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const std::vector<std::string> found = NeverMatching(loaded.set);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].rfind("policy lab-mornings (line 5) can never match: policy lab before", 0),
              0u)
        << found[0];
    EXPECT_EQ(found[1].rfind("policy nobody (line 13): its users condition names nobody", 0), 0u)
        << found[1];
    EXPECT_EQ(found[2], "policy late (line 18) can never match: policy default before it takes "
                        "everyone");
}

TEST_F(PolicyFiles, RefuseABrokenFileWithItsLine)
{
    struct Case {
        const char *text;
        const char *error; // after "PATH: "
    };
    const Case cases[] = {
        {"", "line 0: no [policy NAME] section"},
        {"config = /a.conf\n", "line 1: an entry before the first [policy NAME]"},
        {"[policy a]\nsources = 10.0.0.0/8\n", "line 2: policy a names no config"},
        {"[policy a]\nconfig = /a\n[policy A]\nconfig = /b\n",
         "line 3: policy A is named twice (line 1)"},
        {"[policy]\n",
         "line 1: a section is [policy NAME] or [directory NAME], with a name of one word"},
        {"[group a]\n",
         "line 1: a section is [policy NAME] or [directory NAME], with a name of one word"},
        {"[policy a b]\n",
         "line 1: a section is [policy NAME] or [directory NAME], with a name of one word"},
        {"[policy a\n", "line 1: a section header ends with ']'"},
        {"[policy a]\nconfig = /a\nsource = 10.0.0.0/8\n", "line 3: unknown key source"},
        {"[policy a]\nconfig = /a\nconfig = /b\n", "line 3: config is given twice in policy a"},
        {"[policy a]\nconfig = /a\nsources = 10.0.0.0/8,\n", "line 3: '' is not an address"},
        {"[policy a]\nconfig = /a\nusers = anna,,bert\n", "line 3: users: an empty name"},
        {"[policy a]\nconfig = /a\nusers = anna karl\n",
         "line 3: users: 'anna karl' holds a blank"},
        {"[policy a]\nconfig = /a\nusers = \"bob x\" y\n",
         "line 3: users: text after the quoted name \"bob x\""},
        {"[policy a]\nconfig = /a\nusers = \"bob x\n",
         "line 3: users: a quoted name has no closing"},
        {"[policy a]\nconfig = /a\nusers =\n", "line 3: users has no value"},
        {"[policy a]\nconfig = /a\ntime = Mon 8-9\n", "line 3: '8-9' is not a time range"},
        {"[policy a]\nconfig = /a\nusers-file = missing.users\n", "line 3: users-file "},
        {"[policy a]\nconfig = /a\njust words\n", "line 3: expected KEY = VALUE"},
        {"[policy a]\nconfig = /a\nsources = 10.0.0.0/8", "line 3: its last line has no line end"},
        {"[policy a]\nconfig = /a\nusers-file = cut.users\n", "line 3: users-file "},
    };
    Write("cut.users", "anna\nber");
    for (const Case &c : cases) {
        const LoadedPolicies loaded = Load(c.text);
        EXPECT_FALSE(loaded.ok) << c.text;
        const std::string path = (m_folder.Path() / "policies").string();
        EXPECT_EQ(loaded.error.rfind(path + ": " + c.error, 0), 0u) << loaded.error;
    }
}

// Names as Squid authenticated them, written as they are: nothing is decoded,
// and a name with a blank, comma or quote is quoted. A bare line with a
// comma or a blank is refused, never read as a name nobody has.
TEST_F(PolicyFiles, NameUsersAsTheyAre)
{
    Write("odd.users", "# names as they are\nbob%20x\n\"bob x\"\n\" anna\"\n\"a,b\"\n"
                       "\"q\\\"uote\\\\\"\n\xC3\xBCn\xC3\xAF\n\"#1\"\n");
    const LoadedPolicies loaded = Load("[policy odd]\nconfig = /a.conf\nusers-file = odd.users\n"
                                       "[policy list]\nconfig = /b.conf\n"
                                       "users = \"carl x\", dora, \"e,f\"\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const struct {
        const char *user;
        const char *policy;
    } cases[] = {
        {"bob%20x", "odd"}, {"bob x", "odd"},     {" anna", "odd"},
        {"a,b", "odd"},     {"q\"uote\\", "odd"}, {"\xC3\xBCn\xC3\xAF", "odd"},
        {"#1", "odd"},      {"carl x", "list"},   {"dora", "list"},
        {"e,f", "list"},    {"anna", ""},         {"bob", ""},
        {"bob%2520x", ""},  {"carl", ""},         {"\xC3\x9Cn\xC3\xAF", ""},
    };
    for (const auto &c : cases) {
        const size_t chosen = ChoosePolicy(loaded.set, PolicyRequest{"10.0.0.1", c.user, {}});
        EXPECT_EQ(chosen == kNoPolicy ? "" : loaded.set.policies[chosen].name, c.policy) << c.user;
    }
    const struct {
        const char *file;
        const char *error; // after "users-file PATH: "
    } refused[] = {
        {"anna, karl\n", "line 1: 'anna, karl' holds a blank, a comma or a quote"},
        {"anna\n# x\nanna karl\n", "line 3: 'anna karl' holds a blank"},
        {"anna,karl\n", "line 1: 'anna,karl' holds"},
        {"\"anna\n", "line 1: a quoted name has no closing quote"},
        {"\"an\\na\"\n", "line 1: in a quoted name, \\ goes before"},
        {"\"\"\n", "line 1: an empty name"},
    };
    for (const auto &c : refused) {
        const std::string path = Write("bad.users", c.file);
        const LoadedPolicies bad = Load("[policy a]\nconfig = /a\nusers-file = bad.users\n");
        EXPECT_FALSE(bad.ok) << c.file;
        EXPECT_NE(bad.error.find("line 3: users-file " + path + ": " + c.error), std::string::npos)
            << bad.error;
    }
}

TEST(PolicyOptions, GoWithAPolicyFile)
{
    struct Case {
        std::vector<std::string> args;
        const char *error; // "" when the line is taken
    };
    const Case cases[] = {
        {{"--policies", "p", "--client", "10.1.2.3", "--user", "anna", "--at", "2026-03-02 09:30",
          "http://x/"},
         ""},
        {{"--policies", "p", "--json", "--client", "::1", "http://x/"}, ""},
        {{"--policies", "p", "--squid-acl", "--format", "%SRC %un %URI"}, ""},
        {{"--policies", "p", "--squid-rewrite", "--block-page", "http://b/"}, ""},
        {{"--client", "10.1.2.3", "http://x/"}, "--client, --user and --at go with --policies"},
        {{"--policies", "p", "--config", "c"}, "--policies and --config exclude each other"},
        {{"--check", "p", "--policies", "p"}, "--check takes the policy file itself"},
        {{"--policies", "p", "--policies", "q"}, "--policies is given twice"},
        {{"--policies", "p", "--squid-acl", "--user", "anna"},
         "--client, --user and --at are for the shell"},
        {{"--policies", "p", "--at", "2026-03-02"}, "'2026-03-02' is not a local time"},
        {{"--policies"}, "--policies needs an argument"},
    };
    for (const Case &c : cases) {
        HostOptions options;
        std::string error;
        const bool ok = ParseHostOptions(c.args, options, error);
        EXPECT_EQ(ok, *c.error == '\0') << c.args.front() << " ... " << error;
        if (!ok) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(
        {"--policies", "p", "--client", "10.1.2.3", "--user", "anna", "--at", "2026-03-02 09:30"},
        options, error));
    const PolicyRequest request = ShellPolicyRequest(options);
    EXPECT_EQ(request.client, "10.1.2.3");
    EXPECT_EQ(request.user, "anna");
    EXPECT_EQ(request.at.day, kMon);
    EXPECT_EQ(request.at.minute, At(9, 30));
}

// The user a policy is chosen for is the name as authenticated: %un comes
// raw (no escape is decoded, so ann%61 is not anna), %#un escaped by Squid.
TEST(PolicyOptions, SquidLinesNameTheClientAndTheUserAsAuthenticated)
{
    const struct {
        const char *format;
        const char *line;
        const char *user;
    } cases[] = {
        {"%SRC %un %URI", "7 2001:db8::5 anna%40school http://x.example/ -", "anna%40school"},
        {"%SRC %un %URI", "7 2001:db8::5 ann%61 http://x.example/ -", "ann%61"},
        {"%SRC %#un %URI", "7 2001:db8::5 anna%40school http://x.example/ -", "anna@school"},
        {"%SRC %#un %URI", "7 2001:db8::5 ann%2561 http://x.example/ -", "ann%61"},
    };
    for (const auto &c : cases) {
        RequestFormat format;
        std::string error;
        ASSERT_TRUE(format.Parse(RequestFormat::Protocol::ExternalAcl, c.format, error)) << error;
        const PolicyRequest request = SquidPolicyRequest(ParseRequestLine(c.line, format));
        EXPECT_EQ(request.client, "2001:db8::5") << c.line;
        EXPECT_EQ(request.user, c.user) << c.line;
    }
}

} // namespace
