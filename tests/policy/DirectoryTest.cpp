// Directories in the policy file: the user's name in a search filter, DNs
// compared as the directory does, the membership cache, and the choice of a
// policy by group (the directory asked only when a policy needs it, and a
// membership that cannot be learnt never handing the request to a later
// policy).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectoryNames.h"
#include "DirectorySettings.h"
#include "EngineLoader.h"
#include "Membership.h"
#include "PolicyFile.h"
#include "PolicySelector.h"

namespace {

TEST(DirectoryNames, EscapeTheUserForAFilter)
{
    struct Case {
        std::string user;
        const char *escaped;
    };
    const Case cases[] = {
        {"anna", "anna"},
        {"*", "\\2a"},
        {"a)(uid=*", "a\\29\\28uid=\\2a"},
        {"back\\slash", "back\\5cslash"},
        {std::string("nul\0x", 5), "nul\\00x"},
        {"caf\xc3\xa9", "caf\\c3\\a9"},
        {"tab\there", "tab\\09here"},
        {"bob x,y=z", "bob x,y=z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeFilterValue(c.user), c.escaped) << c.user;
    EXPECT_EQ(UserFilter("(&(objectClass=person)(uid=%u))", "*)(uid=admin"),
              "(&(objectClass=person)(uid=\\2a\\29\\28uid=admin))");
    EXPECT_EQ(UserFilter("(|(uid=%u)(mail=%u@x))", "a*"), "(|(uid=a\\2a)(mail=a\\2a@x))");
    EXPECT_EQ(UserFilter("(&(uid=%u)(x=100%%))", "a"), "(&(uid=a)(x=100%))");
}

TEST(DirectoryNames, UserFiltersNameTheUserOnly)
{
    std::string error;
    EXPECT_TRUE(ValidUserFilter("(uid=%u)", error));
    EXPECT_TRUE(ValidUserFilter("(&(objectClass=person)(uid=%u)(x=5%%))", error));
    for (const char *bad : {"(uid=anna)", "uid=%u", "(uid=%s)", "(uid=%u", "(uid=%u))(", ""})
        EXPECT_FALSE(ValidUserFilter(bad, error)) << bad;
}

TEST(DirectoryNames, CompareDnsAsTheDirectoryDoes)
{
    EXPECT_EQ(NormalDn("CN=Staff , OU=Groups,dc=School, DC=example"),
              "cn=staff,ou=groups,dc=school,dc=example");
    EXPECT_EQ(NormalDn(" cn = a + uid = b ,dc=x "), "cn=a+uid=b,dc=x");
    // An escaped comma stays in its value; an escaped blank is kept.
    EXPECT_EQ(NormalDn("cn=Smith\\, J,dc=x"), "cn=smith\\, j,dc=x");
    EXPECT_EQ(NormalDn("cn=a\\ ,dc=x"), "cn=a\\ ,dc=x");
    EXPECT_EQ(FirstCn("CN=Teachers,ou=groups,dc=x"), "teachers");
    EXPECT_EQ(FirstCn("cn=Smith\\, J,dc=x"), "smith\\, j");
    EXPECT_EQ(FirstCn("ou=teachers,dc=x"), "");
}

TEST(MembershipCache, KeepsForItsLifetimeAndBoundsItsSize)
{
    MembershipCache cache(1000, 100, 2);
    Membership found;
    found.found = true;
    cache.Put("Anna", found, 5000);
    cache.Put("nobody", Membership(), 5000);
    ASSERT_NE(cache.Find("anna", 5999), nullptr); // names fold ASCII case
    EXPECT_TRUE(cache.Find("ANNA", 5999)->found);
    EXPECT_EQ(cache.Find("anna", 6000), nullptr); // its lifetime is over
    ASSERT_NE(cache.Find("nobody", 5099), nullptr);
    EXPECT_EQ(cache.Find("nobody", 5100), nullptr); // not found: the shorter lifetime
    EXPECT_EQ(cache.Size(), 0u);

    // Full: the oldest goes.
    cache.Put("a", found, 1);
    cache.Put("b", found, 2);
    cache.Put("c", found, 3);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Find("a", 4), nullptr);
    EXPECT_NE(cache.Find("b", 4), nullptr);
    EXPECT_NE(cache.Find("c", 4), nullptr);
    // Taken again: fresh, and the other is then the oldest.
    cache.Put("b", found, 10);
    cache.Put("d", found, 11);
    EXPECT_EQ(cache.Find("c", 12), nullptr);
    EXPECT_NE(cache.Find("b", 12), nullptr);

    // Across the millisecond clock's wrap.
    cache.Put("w", found, 0xffffff00u);
    EXPECT_NE(cache.Find("w", 0x100u), nullptr);
    EXPECT_EQ(cache.Find("w", 0x400u), nullptr);
}

TEST(Membership, MatchesByCnOrByWholeDn)
{
    Membership m;
    m.found = true;
    m.groupDns = {"cn=staff,ou=groups,dc=x"};
    m.groupCns = {"staff"};
    EXPECT_TRUE(m.In("staff"));
    EXPECT_TRUE(m.In("cn=staff,ou=groups,dc=x"));
    EXPECT_FALSE(m.In("cn=staff,ou=other,dc=x"));
    EXPECT_FALSE(m.In("teachers"));
}

class DirectoryPolicies : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &text)
    {
        const std::filesystem::path path = m_folder.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    LoadedPolicies Load(const std::string &text) { return LoadPolicyFile(Write("policies", text)); }

    CTempFolder m_folder{"zype-directory"};
};

const char kDirectory[] = "[directory school]\n"
                          "uri = ldap://127.0.0.1:1\n"
                          "base = dc=school,dc=example\n"
                          "user-filter = (&(objectClass=person)(uid=%u))\n";

TEST_F(DirectoryPolicies, GroupsDecideInOrderAndAskOnlyWhenReached)
{
    const LoadedPolicies loaded = Load(
        std::string(kDirectory) + "[policy lab]\n"
                                  "config = lab.conf\n"
                                  "sources = 10.9.0.0/16\n"
                                  "[policy teachers]\n"
                                  "config = t.conf\n"
                                  "directory = school\n"
                                  "groups = Teachers, cn=Staff,ou=Groups,dc=school,dc=example\n"
                                  "[policy pupils]\n"
                                  "config = p.conf\n"
                                  "directory = school\n"
                                  "groups = pupils\n"
                                  "[policy default]\n"
                                  "config = d.conf\n");
    if (!DirectoriesSupported()) {
        ASSERT_FALSE(loaded.ok);
        EXPECT_NE(loaded.error.find("directories are not supported on Windows builds"),
                  std::string::npos)
            << loaded.error;
        return;
    }
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.set.directories.size(), 1u);
    const Policy &teachers = loaded.set.policies[1];
    EXPECT_EQ(teachers.groups,
              (std::vector<std::string>{"teachers", "cn=staff,ou=groups,dc=school,dc=example"}));
    // Groups split where a new one starts; quoted names as users are written.
    struct Groups {
        const char *value;
        std::vector<std::string> groups;
    };
    const Groups lists[] = {
        {"cn=a,dc=x, cn=b,dc=x, c", {"cn=a,dc=x", "cn=b,dc=x", "c"}},
        {"Domain Users, cn=a, ou=x,dc=y", {"domain users", "cn=a,ou=x,dc=y"}},
        {"\"Domain Users\", \"cn=a,dc=x\", dc=y, b", {"domain users", "cn=a,dc=x,dc=y", "b"}},
    };
    for (const Groups &list : lists) {
        const LoadedPolicies one = Load(std::string(kDirectory) + "[policy p]\nconfig = a.conf\n" +
                                        "directory = school\ngroups = " + list.value + "\n");
        ASSERT_TRUE(one.ok) << one.error;
        EXPECT_EQ(one.set.policies[0].groups, list.groups) << list.value;
    }

    Membership teacher, pupil, both, none, staff, absent;
    teacher.found = pupil.found = both.found = none.found = staff.found = true;
    teacher.groupCns = {"teachers"};
    pupil.groupCns = {"pupils"};
    both.groupCns = {"pupils", "teachers"};
    staff.groupDns = {"cn=staff,ou=groups,dc=school,dc=example"};
    std::vector<std::string> asked;
    bool down = false;
    const MembershipOf of = [&](size_t directory, std::string_view user,
                                std::string &why) -> const Membership * {
        EXPECT_EQ(directory, 0u);
        asked.emplace_back(user);
        if (down) {
            why = "directory school unavailable: down";
            return nullptr;
        }
        if (user == "tom")
            return &teacher;
        if (user == "pia")
            return &pupil;
        if (user == "bo")
            return &both;
        if (user == "sam")
            return &staff;
        if (user == "nils")
            return &none;
        return &absent;
    };
    struct Case {
        const char *client;
        const char *user;
        size_t policy;
        size_t asks;
    };
    const Case cases[] = {
        {"10.9.1.1", "tom", 0, 0}, // an earlier policy by address: the directory is not asked
        {"10.1.1.1", "tom", 1, 1},   {"10.1.1.1", "pia", 2, 2},
        {"10.1.1.1", "bo", 1, 1},    // in two groups: the first policy that names one
        {"10.1.1.1", "sam", 1, 1},   // by whole DN
        {"10.1.1.1", "nils", 3, 2},  // in no group
        {"10.1.1.1", "ghost", 3, 2}, // not in the directory
        {"10.1.1.1", "-", 3, 0},     // no user: nothing to ask
    };
    for (const Case &c : cases) {
        asked.clear();
        const PolicyChoice choice = ChoosePolicy(loaded.set, {c.client, c.user, {1, 600}}, of);
        EXPECT_FALSE(choice.undecided) << c.user;
        EXPECT_EQ(choice.index, c.policy) << c.client << " " << c.user;
        EXPECT_EQ(asked.size(), c.asks) << c.client << " " << c.user;
    }
    // The directory down: not a later policy, undecided; one that takes the
    // request before any group policy still decides.
    down = true;
    PolicyChoice choice = ChoosePolicy(loaded.set, {"10.1.1.1", "tom", {1, 600}}, of);
    EXPECT_TRUE(choice.undecided);
    EXPECT_EQ(choice.index, kNoPolicy);
    EXPECT_EQ(choice.why, "directory school unavailable: down");
    choice = ChoosePolicy(loaded.set, {"10.9.1.1", "tom", {1, 600}}, of);
    EXPECT_FALSE(choice.undecided);
    EXPECT_EQ(choice.index, 0u);
    // The plain choice asks no directory: a group policy stops it at "no policy".
    EXPECT_EQ(ChoosePolicy(loaded.set, {"10.1.1.1", "tom", {1, 600}}), kNoPolicy);
}

TEST_F(DirectoryPolicies, FoundTakesEveryUserTheFilterFinds)
{
    if (!DirectoriesSupported())
        GTEST_SKIP() << "no directories in this build";
    const LoadedPolicies loaded = Load(std::string(kDirectory) + "[policy people]\n"
                                                                 "config = a.conf\n"
                                                                 "directory = school\n"
                                                                 "directory-found = yes\n"
                                                                 "[policy rest]\n"
                                                                 "config = b.conf\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    Membership person, absent;
    person.found = true;
    const MembershipOf of = [&](size_t, std::string_view user, std::string &) {
        return user == "anna" ? &person : &absent;
    };
    EXPECT_EQ(ChoosePolicy(loaded.set, {"10.1.1.1", "anna", {1, 600}}, of).index, 0u);
    EXPECT_EQ(ChoosePolicy(loaded.set, {"10.1.1.1", "ghost", {1, 600}}, of).index, 1u);
}

TEST_F(DirectoryPolicies, RefuseWhatCannotBeAsked)
{
    if (!DirectoriesSupported())
        GTEST_SKIP() << "no directories in this build";
    const std::string policy = "[policy p]\nconfig = a.conf\n";
    struct Case {
        std::string text;
        const char *error;
    };
    const Case cases[] = {
        {policy + "groups = teachers\n", "groups and directory-found need a directory = NAME"},
        {policy + "directory = nowhere\ngroups = a\n", "no [directory nowhere] section"},
        {std::string(kDirectory) + policy + "directory = school\n",
         "a directory without groups or directory-found = yes asks nothing"},
        {"[directory x]\nbase = dc=x\n" + policy, "directory x: names no uri"},
        {"[directory x]\nuri = http://x\n" + policy, "uri: ldap://HOST[:PORT]"},
        {"[directory x]\nuri = ldap://x\nbase = dc=x\nuser-filter = (uid=%s)\n" + policy,
         "'%' is followed by neither"},
        {"[directory x]\nuri = ldap://x\nbase = dc=x\nbind-dn = cn=a\n" + policy,
         "bind-dn and bind-password-file go together"},
        {"[directory x]\nuri = ldap://x\nbase = dc=x\nbind-dn = cn=a\n"
         "bind-password-file = open.secret\n" +
             policy,
         "may be read or written by other users than its owner"},
        {std::string(kDirectory) + kDirectory + policy, "directory school is named twice"},
    };
    const std::string secret = Write("open.secret", "pw\n");
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read);
    for (const Case &c : cases) {
        const LoadedPolicies loaded = Load(c.text);
        EXPECT_FALSE(loaded.ok) << c.text;
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << loaded.error;
    }
    // Owner-only: read, and its line end is no part of it; never in an error.
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
    const LoadedPolicies loaded =
        Load("[directory x]\nuri = ldap://x\nbase = dc=x\nbind-dn = cn=a\n"
             "bind-password-file = open.secret\n" +
             policy + "directory = x\ngroups = a\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.set.directories[0].bindPassword, "pw");
    EXPECT_EQ(loaded.set.usedFiles, std::vector<std::string>{secret});
}

} // namespace
