"""squidGuard's rew blocks: the rules as zype-host's, and what is refused."""

import os
import subprocess

import pytest

from conftest import program
from zype_import.report import Report
from zype_import.model import parse
from zype_import.rewrites import RewriteError, translate_rule
from zype_import.translate import translate

# squidGuard's rule, zype-host's rule (matched leftmost-longest, as POSIX does).
TRANSLATED = [
    (r"s@^http://old\.example/(.*)@http://new.example/\1@i",
     r"s@^http://old\.example/(.*)@http://new.example/\1@ip"),
    (r"s@(a|ab)(c|bcd)@[&][\1][\2]\&\\@g", r"s@(a|ab)(c|bcd)@[&][\1][\2]\&\\@gp"),
    (r"s@/away/@/elsewhere/@r", r"s@/away/@/elsewhere/@rp"),
    (r"s@x\@y@z@R", r"s@x\@y@z@Rp"),
    # A backslash in a bracket is itself to POSIX; an escaped letter is the letter.
    (r"s@[\.]@-@", r"s@[\x5c.]@-@p"),
    (r"s@[^]a]@-@", r"s@[^\]a]@-@p"),
    (r"s@\a\w@-@", r"s@a\w@-@p"),
    (r"s@[[:digit:]]+@N@", r"s@[[:digit:]]+@N@p"),
]

REFUSED = [
    (r"s@(o)\1@X@", "backreferences"),
    (r"s@\<www@X@", "no RE2 form"),
    (r"s@[[=a=]]@X@", "equivalence classes"),
    (r"s@a**@X@", "stacked repetitions"),
    (r"s@*a@X@", "nothing before it"),
    (r"s@a@b@x", "flag x"),
    (r"s@a@b@rR", "contradict"),
    (r"s@a@b", "s@FROM@TO@FLAGS"),
    (r"s@@b@", "empty"),
    (r"s@[a@b@", "not closed"),
]


@pytest.mark.parametrize("given, wanted", TRANSLATED)
def test_rules_keep_their_meaning(given, wanted):
    assert translate_rule(given) == wanted


@pytest.mark.parametrize("given, what", REFUSED)
def test_rules_without_a_faithful_form_are_refused(given, what):
    with pytest.raises(RewriteError, match=what.replace("*", r"\*")):
        translate_rule(given)


SETUP = """
src staff {
    ip 10.1.0.0/16
}
rew safe {
    s@^http://old\\.example/@http://new.example/@i
    logfile rew.log
}
rew own {
    s@^http://staff\\.example/@http://new.example/@
}
rew unused {
    s@(x)\\1@y@
}
acl {
    staff {
        pass all
        %s
    }
    default {
        pass all
        rewrite safe
        redirect http://block.example/
    }
}
"""


def translated(setup, staff_statement):
    setup.config(SETUP % staff_statement)
    report = Report(setup.conf)
    with open(setup.conf) as f:
        config = parse(f.read(), report)
    return translate(config, setup.conf, report), report


def test_an_acl_without_rewrite_takes_the_defaults_and_its_own_replaces_it(setup):
    # As squidGuard 1.6 does: an acl that names no rew block rewrites by the default's.
    for statement, staff in (("", "safe"), ("rewrite own", "own")):
        t, report = translated(setup, statement)
        assert not report.problems
        by_name = {p["name"]: p["rule"]["rewrite"] for p in t.policies}
        assert by_name == {"staff": staff, "default": "safe"}
        assert t.rewrites["safe"] == [r"s@^http://old\.example/@http://new.example/@ip"]
        # The rew block no acl names is not translated, so its backreference refuses nothing.
        assert "unused" not in t.rewrites
        notes = [what for _, where, what in report.notes]
        assert any("no acl uses it" in w for w in notes)


def test_a_rule_that_cannot_be_translated_refuses_the_import_with_its_line(setup):
    text = SETUP.replace("rewrite safe", "rewrite unused") % ""
    setup.config(text)
    report = Report(setup.conf)
    with open(setup.conf) as f:
        config = parse(f.read(), report)
    translate(config, setup.conf, report)
    assert [(line, what.split(":")[0]) for _, line, what in report.problems] == \
        [(14, "rew unused")]  # its line, after the dbhome line


@pytest.mark.parametrize("body, what", [
    ("s@a{2}@b@", "'{' inside a rule"),
    ('"s@a b@c@"', "a quoted rule"),
])
def test_rules_squidguard_cannot_read_either_are_refused(setup, body, what):
    setup.config("rew r {\n %s\n}\nacl {\n default {\n pass all\n rewrite r\n }\n}\n" % body)
    report = Report(setup.conf)
    with open(setup.conf) as f:
        config = parse(f.read(), report)
    translate(config, setup.conf, report)
    assert any(what in w for _, _, w in report.problems), report.problems


def test_the_written_policies_hold_the_rules_and_zype_host_takes_them(setup):
    host = program("zype-host")
    setup.config(SETUP % "")
    status, out, err = setup.run()
    assert status == 0, err
    with open(os.path.join(setup.out, "policies.conf")) as f:
        text = f.read()
    assert text.count("rewrite = s@^http://old\\.example/@http://new.example/@ip\n") == 2
    # The policy file loads, its rules compiled, and a pupil's URL is rewritten.
    judged = subprocess.run([host, "--policies", os.path.join(setup.out, "policies.conf"),
                             "--client", "10.9.9.9", "http://OLD.example/x"],
                            capture_output=True, text=True)
    assert judged.returncode == 0, judged.stderr
    assert judged.stdout.startswith(
        "PASS policy default: rewrite rule 1: http://OLD.example/x -> http://new.example/x ")
