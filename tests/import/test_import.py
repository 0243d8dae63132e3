"""The import as a command: hostile lists, all-or-nothing OUTDIR, the written
tree and zype-host's decisions on it."""

import hashlib
import os
import subprocess

import pytest

from conftest import program, reads_expressions
from zype_import import lists

POLICY = """
src boss { ip 10.1.7.7 user carol }
dest adlt {
    domainlist adlt/domains
}
acl {
    boss { pass all }
    default {
        pass !adlt all
        redirect http://block.example/?u=%u
    }
}
"""


def tree(folder):
    """Every name under folder with its kind and content's digest."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    out[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
            else:
                out[os.path.relpath(path, folder)] = "folder"
    return out


def judge(setup, client, user, url):
    run = subprocess.run([program("zype-host"), "--policies", setup.out + "/policies.conf",
                          "--client", client, "--user", user, "--at", "2026-12-25 10:00", url],
                         capture_output=True, text=True, timeout=60)
    return run.stdout.split(":")[0]


def test_one_line_src_takes_its_user_only(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY)
    status, _, err = setup.run()
    assert status == 0, err
    policies = setup.read("policies.conf")
    assert "sources = 10.1.7.7/32\nusers-file = %s/users/boss.users" % setup.out in policies
    assert setup.read("users", "boss.users") == "carol\n"
    assert judge(setup, "10.1.7.7", "carol", "http://adult.test/") == "PASS policy boss"
    assert judge(setup, "10.1.7.7", "dave", "http://adult.test/") == "BLOCK policy default"


@pytest.mark.parametrize("kind", ["fifo", "zero", "large", "folder", "dangling"])
def test_lists_that_are_no_sane_regular_file_are_refused_unread(setup, kind):
    path = os.path.join(setup.db, "adlt", "domains")
    os.makedirs(os.path.dirname(path))
    if kind == "fifo":
        os.mkfifo(path)  # no writer: a blocking open or read would hang
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "large":
        with open(path, "wb") as f:
            f.truncate(lists.MAX_LIST_BYTES + 1)  # sparse
    elif kind == "folder":
        os.mkdir(path)
    else:
        os.symlink(os.path.join(setup.db, "nothing"), path)
    setup.config(POLICY)
    status, _, err = setup.run()
    assert status == 1
    want = {"fifo": "a FIFO", "zero": "a device", "large": "larger than", "folder": "a folder",
            "dangling": "cannot be read"}[kind]
    assert "squidGuard.conf:5: domainlist %s of dest adlt: %s" % (path, want) in err
    assert not os.path.exists(setup.out)


def test_a_refused_import_leaves_outdir_as_it_was(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY)
    assert setup.run()[0] == 0
    before = tree(setup.root)
    # A typo in a pass list, a list that is gone and a src that cannot be
    # read: all listed, nothing written.
    setup.config(POLICY.replace("pass !adlt all", "pass !adult all")
                 .replace("domainlist adlt/domains", "domainlist gone/domains")
                 .replace("user carol", "user carol\nip 10.1.7.300"))
    status, _, err = setup.run()
    assert status == 1
    problems = [l for l in err.splitlines() if l.startswith(setup.conf)]
    assert [l.split(":")[1] for l in problems] == ["6", "4", "11"], err
    after = tree(setup.root)
    assert {k: v for k, v in after.items() if k != "squidGuard.conf"} == \
        {k: v for k, v in before.items() if k != "squidGuard.conf"}


def test_an_import_again_replaces_outdir_whole(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY)
    assert setup.run()[0] == 0
    setup.config(POLICY.replace("src boss", "src chief").replace("boss { pass", "chief { pass"))
    assert setup.run()[0] == 0
    assert sorted(os.listdir(os.path.join(setup.out, "policies"))) == [
        "chief.conf", "chief.ini", "default.conf", "default.ini"]
    assert sorted(os.listdir(setup.root)) == ["db", "out", "squidGuard.conf"]


def test_an_import_keeps_the_mode_of_the_folder_it_replaces(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY)
    os.makedirs(setup.out)
    os.chmod(setup.out, 0o750)
    assert setup.run()[0] == 0
    assert os.stat(setup.out).st_mode & 0o777 == 0o750


def test_outdir_with_files_of_others_is_refused(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY)
    os.makedirs(setup.out)
    with open(os.path.join(setup.out, "zype.conf"), "w") as f:
        f.write("mine\n")
    status, _, err = setup.run()
    assert status == 1 and "holds zype.conf, which an import does not write" in err
    assert os.listdir(setup.out) == ["zype.conf"]


@pytest.mark.parametrize("name", ["../../x", "../x", "a/../../y"])
def test_hostile_names_write_nothing_outside_outdir(setup, name):
    setup.list("adlt/domains", "adult.test")
    setup.config(POLICY.replace("boss", '"%s"' % name))
    before = tree(setup.root)
    status, _, err = setup.run(out=os.path.join(setup.root, "deep", "a", "b", "out"))
    assert status == 1 and "a name of letters" in err
    assert {k: v for k, v in tree(setup.root).items() if not k.startswith("deep")} == before
    assert not os.path.exists(os.path.join(setup.root, "deep"))


EXPRESSIONS = """
dest adlt {
    domainlist adlt/domains
    expressionlist adlt/expressions
}
acl {
    default {
        pass !adlt all
        redirect http://block.example/?u=%u
    }
}
"""


def test_expressionlist_becomes_the_dests_expressions_file(setup, expressions_ratings):
    setup.list("adlt/domains", "adult.test")
    setup.list("adlt/expressions", "# words", "(^|[-./])xxx-?cams?[-./]", "", "  ",
               "/banner[0-9]+\\.gif")
    setup.config(EXPRESSIONS)
    status, _, err = setup.run(ratings=expressions_ratings)
    assert status == 0, err
    assert setup.read("lists", "adlt", "expressions") == \
        "(^|[-./])xxx-?cams?[-./]\n/banner[0-9]+\\.gif\n"
    assert "expressionlist adlt/expressions: translated into lists/adlt/expressions" in \
        setup.read("IMPORT.txt")


def test_expressions_are_refused_where_zype_ratings_would_drop_them(setup, tmp_path):
    ignoring = tmp_path / "ignoring-ratings"
    ignoring.write_text("#!/bin/sh\nexec %s \"$@\"\n" % program("zype-ratings"))
    ignoring.chmod(0o755)
    if reads_expressions(str(ignoring)):
        pytest.skip("this build's zype-ratings compiles expressions files")
    setup.list("adlt/domains", "adult.test")
    setup.list("adlt/expressions", "xxx")
    setup.config(EXPRESSIONS)
    status, _, err = setup.run(ratings=str(ignoring))
    assert status == 1 and "does not compile expressions files, so they would be lost" in err
    assert not os.path.exists(setup.out)


def test_expressions_decide_in_zype_host(setup):
    ratings = program("zype-ratings")
    if not reads_expressions(ratings):
        pytest.skip("this build's zype-ratings compile does not read expressions files yet; "
                    "the import refuses expression lists with it")
    setup.list("adlt/domains", "adult.test")
    setup.list("adlt/expressions", "/banner[0-9]+\\.gif")
    setup.config(EXPRESSIONS)
    status, _, err = setup.run()
    assert status == 0, err
    assert judge(setup, "10.0.0.1", "-", "http://ok.test/banner12.gif") == "BLOCK policy default"
    assert judge(setup, "10.0.0.1", "-", "http://ok.test/banner.gif") == "PASS policy default"


def test_source_lists_name_their_own_lines_and_have_a_smaller_bound(setup):
    setup.list("adlt/domains", "adult.test")
    ips = setup.list("staff.ips", "10.0.0.1 # the desk", "10.0.0.x")
    users = os.path.join(setup.db, "staff.users")
    with open(users, "wb") as f:
        f.truncate(lists.MAX_SOURCE_LIST_BYTES + 1)
    setup.config(POLICY.replace("ip 10.1.7.7 user carol", "iplist staff.ips userlist staff.users"))
    status, _, err = setup.run()
    assert status == 1
    assert "%s:2: not an address, network or range: '10.0.0.x' (iplist of src boss)" % ips in err
    assert "userlist %s of src boss: larger than %d bytes" % (users, lists.MAX_SOURCE_LIST_BYTES) \
        in err


def test_names_in_more_than_four_dests_are_judged_by_each_pass_order(setup):
    # The database keeps four categories of a name: each pass order gets a
    # database whose four are the first in that order.
    names = ["d%d" % i for i in range(6)]
    for name in names:
        setup.list(name + "/domains", "crowded.test", "%s.test" % name)
    setup.config("".join("dest %s { domainlist %s/domains }\n" % (n, n) for n in names) + """
        src late { ip 10.0.0.1 }
        src early { ip 10.0.0.2 }
        acl {
            late { pass !d5 all }
            early { pass d0 !d1 !d2 !d3 !d4 !d5 all }
            default { pass !d1 !d2 !d3 !d4 !d5 d0 all redirect http://b.example/ }
        }
        """)
    status, _, err = setup.run()
    assert status == 0, err
    assert "1 names are in more than four dests" in setup.read("IMPORT.txt")
    assert judge(setup, "10.0.0.1", "-", "http://crowded.test/") == "BLOCK policy late"
    assert judge(setup, "10.0.0.2", "-", "http://crowded.test/") == "PASS policy early"
    assert judge(setup, "10.0.0.3", "-", "http://crowded.test/") == "BLOCK policy default"
    assert judge(setup, "10.0.0.3", "-", "http://d0.test/") == "PASS policy default"
