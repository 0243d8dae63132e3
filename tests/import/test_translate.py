"""The translation: what it refuses (each problem at its line), and the
differences it writes only with a note, which never widen access."""

import datetime
import os

import pytest

from zype_import.model import parse
from zype_import.report import Report
from zype_import.translate import translate

TODAY = datetime.date(2027, 1, 4)
DESTS = """
dest adlt {
    domainlist adlt/domains
}
"""
DEFAULT = """
acl {
    default {
        pass !adlt all
        redirect http://block.example/
    }
}
"""


def translated(setup, text):
    setup.list("adlt/domains", "adult.test")
    setup.config(text)
    report = Report(setup.conf)
    with open(setup.conf) as f:
        config = parse(f.read(), report)
    return translate(config, setup.conf, report, TODAY), report


def problems(setup, text):
    _, report = translated(setup, text)
    return [(line, what) for _, line, what in report.problems]


# (configuration after "dbhome", words on the line of the problem, words of the
# problem)
REFUSED = [
    ("src pupils { ip 10.2.0.0/16 }\n" + DESTS +
     "acl {\n pupils { pass !adult all\n redirect http://b/ }\n default { pass all } }",
     "pass !adult", "pass !adult: no dest of that name"),
    (DESTS + "acl {\n default {\n pass !adlt all deny\n redirect http://b/ }\n}",
     "deny", "pass deny: no dest of that name"),
    ("dest gone {\n domainlist gone/domains\n}\n" + DEFAULT,
     "domainlist gone", "domainlist %(db)s/gone/domains of dest gone: cannot be read"),
    ("dest gone {\n urllist adlt\n}\n" + DEFAULT, "urllist adlt", "a folder, not a regular file"),
    ("src boss {\n ip 10.1.7.7 10.1.7.300\n}\n" + DESTS + DEFAULT,
     "10.1.7.300", "not an address, network or range: '10.1.7.300'"),
    ("src boss {\n iplist missing.ips\n}\n" + DESTS + DEFAULT,
     "src boss", "src boss: none of its addresses can be read"),
    ("src boss {\n iplist missing.ips\n}\n" + DESTS + DEFAULT,
     "iplist missing", "iplist %(db)s/missing.ips of src boss: cannot be read"),
    ("src boss {\n iplist empty.ips\n}\n" + DESTS + DEFAULT,
     "src boss", "src boss: none of its addresses can be read"),
    ("src boss {\n userlist missing.users\n}\n" + DESTS + DEFAULT,
     "userlist missing", "userlist %(db)s/missing.users of src boss: cannot be read"),
    ("src dir {\n ldapusersearch ldap://127.0.0.1/dc=x?uid?sub?(uid=%s)?bindname=x\n}\n" + DESTS +
     DEFAULT, "ldapusersearch", "extensions 'bindname=x' are not translated"),
    ("src dir {\n user anna\n ldapusersearch ldap://h/dc=x?uid?sub?(uid=%s)\n}\n" + DESTS +
     DEFAULT, "ldapusersearch", "ldapusersearch beside user or userlist"),
    ("src dir {\n ldapusersearch ldap://h/dc=x?uid?sub?(uid=%s)\n"
     " ldapusersearch ldap://g/dc=x?uid?sub?(cn=%s)\n}\n" + DESTS + DEFAULT,
     "ldap://g/", "more than one ldapusersearch"),
    ("ldapcachetime soon\n" + DESTS + DEFAULT, "ldapcachetime", "ldapcachetime soon: seconds"),
    ("src lan {\n domain lan.example\n ip 10.9.0.0/16\n}\n" + DESTS + DEFAULT,
     "domain lan", "domain in src lan: client domain names are not translated"),
    ("src lan {\n ip 10.9.0.0/16\n userquota 60 600 hourly\n}\n" + DESTS + DEFAULT,
     "userquota", "userquota in src lan"),
    (DESTS + "acl {\n default {\n pass all\n rewrite safe\n redirect http://b/ }\n}",
     "rewrite safe", "rewrite safe: no rew block of that name"),
    ("dest adlt {\n domainlist adlt/domains\n rewrite safe\n}\n" + DEFAULT,
     "rewrite safe", "rewrite in dest adlt"),
    ("time t {\n weekly * 08:00-16:00\n}\ndest white within t {\n domainlist adlt/domains\n}\n" +
     DESTS + "acl {\n default {\n pass white !adlt none\n redirect http://b/ }\n}",
     "pass white", "pass white: dest white has a time"),
    ("time t {\n date 2999.01.01\n}\nsrc a within t {\n ip 10.0.0.0/8\n}\n" + DESTS + DEFAULT,
     "date 2999", "date 2999.01.01 in time t: a policy's time holds weekly windows only"),
    ("time t {\n date *.12.24\n}\nsrc a within t {\n ip 10.0.0.0/8\n}\n" + DESTS + DEFAULT,
     "date *", "date *.12.24 in time t"),
    ("src a within nosuch {\n ip 10.0.0.0/8\n}\n" + DESTS + DEFAULT, "nosuch", "unknown time nosuch"),
    (DESTS + "acl {\n default {\n pass all\n redirect http://b/ http://c/ }\n}",
     "http://c/", "redirect takes one URL, found 2 words"),
    ("dest adlt {\n domainlist adlt/domains other/domains\n}\n" + DEFAULT,
     "other/domains", "domainlist takes one file, found 2 words"),
]


def line_of(setup, marker):
    with open(setup.conf) as f:
        return next(n for n, l in enumerate(f, 1) if marker in l)


@pytest.mark.parametrize("text, marker, what", REFUSED)
def test_refused_with_the_line_of_each_problem(setup, text, marker, what):
    if "empty.ips" in text:
        setup.list("empty.ips", "# no address")
    found = problems(setup, text)
    line = line_of(setup, marker)
    what = what % {"db": setup.db}
    assert any(l == line and what in w for l, w in found), found


@pytest.mark.parametrize("name", ["../../x", "a/b", "..", ".hidden", "x\0y", "-rf", "a" * 65])
def test_names_that_are_no_safe_file_names_are_refused(setup, name):
    for kind in ("src", "dest"):
        text = '%s "%s" {\n ip 10.0.0.1\n}\n' % (kind, name) if kind == "src" else \
            '%s "%s" {\n domainlist adlt/domains\n}\n' % (kind, name)
        found = problems(setup, text + DESTS + DEFAULT)
        assert any(l == 2 and "%s %r: a name of letters" % (kind, name) in w for l, w in found)


def test_every_problem_is_listed(setup):
    found = problems(setup, "src a {\n ip x\n}\nsrc b {\n ldapusersearch ldap://h/\n}\n" +
                     DESTS + "acl {\n a { pass !adult all }\n default { pass !adlt all\n "
                     "redirect http://b/ }\n}")
    assert [l for l, _ in found] == [line_of(setup, m) for m in ("ip x", "src a", "ldapusersearch",
                                                                "pass !adult")]


def test_one_line_src_is_an_address_and_a_user(setup):
    t, report = translated(setup, "src boss { ip 10.1.7.7 user carol }\n" + DESTS + DEFAULT)
    assert not report.problems
    [src] = t.sources
    assert (src.networks, src.users) == (["10.1.7.7/32"], ["carol"])


def test_differences_that_never_widen_access_are_notes(setup):
    t, report = translated(setup, """
        time t {
            weekly * 08:00-16:00
            date 2020.12.24 10:00-12:00
        }
        dest night within t {
            domainlist adlt/domains
        }
        src a within t {
            ip 10.0.0.0/8
        }
        """ + DESTS + """
        acl {
            default {
                pass !night !adlt all
                redirect http://block.example/
            }
        }
        """)
    assert not report.problems
    notes = {(line, what.split(":")[0]) for line, _, what in report.notes}
    assert (5, "left out") in notes  # the date is over
    # A dest that only blocks stays in force at every time.
    assert (7, "not translated") in notes and t.dests[0].timed


def test_dests_with_their_own_redirect_block_without_an_acl_redirect(setup):
    # squidGuard blocks by a dest's own redirect even when neither the acl nor
    # the default names one; a dest without one passes.
    t, report = translated(setup, """
        dest gam {
            domainlist adlt/domains
        }
        dest adlt {
            domainlist adlt/domains
            redirect http://dest.example/
        }
        acl {
            default {
                pass !gam !adlt none
            }
        }
        """)
    assert not report.problems
    rule = t.policies[-1]["rule"]
    assert (rule["order"], rule["blocked"], rule["unlisted_passes"]) == ([1, 2], [2], True)
