"""squidGuard's ldapusersearch: the URL read as squidGuard means it (or
refused), the directory section and owner-only password file written, and
the imported policies judged by zype-host against a slapd of the test's own
(scripts/slapd-lib.sh)."""

import os
import shutil
import signal
import stat
import subprocess

import pytest

from conftest import HERE, program
from zype_import.ldap import LdapUrlError, parse_user_search

ROOT = os.path.abspath(os.path.join(HERE, os.pardir, os.pardir))

READ = [
    ("ldap://127.0.0.1/ou=people,dc=x?uid?sub?(&(objectclass=person)(uid=%s))",
     ("ldap://127.0.0.1", "ou=people,dc=x", "sub", "(&(objectclass=person)(uid=%u))")),
    # Percent-escapes decoded; a '%' of the filter kept for zype-host as "%%".
    ("ldaps://dc1.example:636/ou=a%20b,dc=x??one?%28uid%3D%s%29",
     ("ldaps://dc1.example:636", "ou=a b,dc=x", "one", "(uid=%u)")),
    ("ldap://h/dc=x?uid?sub?(&(uid=%s)(note=100%25))",
     ("ldap://h", "dc=x", "sub", "(&(uid=%u)(note=100%%))")),
    # No scope: the base alone (RFC 4516); a bare filter gets its parentheses.
    ("ldap://h/uid=x,dc=x???uid=%s", ("ldap://h", "uid=x,dc=x", "base", "(uid=%u)")),
    ("LDAP://[::1]:389/dc=x?uid?SUB?(|(uid=%s)(mail=%s))",
     ("ldap://[::1]:389", "dc=x", "sub", "(|(uid=%u)(mail=%u))")),
]

REFUSED = [
    ("http://h/dc=x?uid?sub?(uid=%s)", "not an ldap:// or ldaps:// URL"),
    ("ldap:///dc=x?uid?sub?(uid=%s)", "names no host"),
    ("ldap://a b/dc=x?uid?sub?(uid=%s)", "one host name or address"),
    ("ldap://h/?uid?sub?(uid=%s)", "names no base DN"),
    ("ldap://h/uid=%s,dc=x?uid?base?(objectClass=*)", "%s in the base"),
    ("ldap://h/dc=x?uid?subtree?(uid=%s)", "scope 'subtree'"),
    ("ldap://h/dc=x?uid?sub", "no filter"),
    ("ldap://h/dc=x?uid?sub?(uid=anna)", "names no %s"),
    ("ldap://h/dc=x?uid?sub?(uid=%s)?!bindname=cn=x", "extensions"),
    ("ldap://h/dc=x?uid?sub?((uid=%s)", "parentheses do not pair"),
    ("ldap://h/dc=x?uid?sub?(uid=%s)%0a", "control character"),
]


@pytest.mark.parametrize("url, search", READ)
def test_the_url_is_read_as_squidguard_means_it(url, search):
    found = parse_user_search(url)
    assert (found.uri, found.base, found.scope, found.filter) == search


@pytest.mark.parametrize("url, what", REFUSED)
def test_what_a_directory_cannot_say_is_refused(url, what):
    with pytest.raises(LdapUrlError) as raised:
        parse_user_search(url)
    assert what in str(raised.value)


SEARCH = "ldap://127.0.0.1:%s/ou=people,dc=school,dc=example?uid?sub?" \
         "(&(objectclass=inetOrgPerson)(uid=%%s)(!(uid=nils)))"
CONFIG = """
ldapbinddn cn=proxy,ou=services,dc=school,dc=example
ldapbindpass %s
ldapcachetime 60
ldapprotover 3
src people {
    ldapusersearch %s
}
dest adlt {
    domainlist adlt/domains
}
acl {
    people { pass all }
    default {
        pass !adlt all
        redirect http://block.example/
    }
}
"""


@pytest.fixture
def slapd(tmp_path):
    """The school directory of scripts/slapd-lib.sh: its port."""
    if not shutil.which("slapd") and not os.path.exists("/usr/sbin/slapd"):
        pytest.skip("slapd not installed (scripts/install-deps.sh installs it)")
    folder = tmp_path / "slapd"
    run = subprocess.run(["sh", "-c", '. scripts/slapd-lib.sh && slapd_prepare "$1" && '
                          'slapd_start >&2 && echo "$slapd_port $slapd_pid"', "slapd", str(folder)],
                         cwd=ROOT, capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PATH=os.environ["PATH"] + ":/usr/sbin"))
    assert run.returncode == 0, "slapd in %s: %s" % (folder, run.stderr)
    port, pid = run.stdout.split()
    yield port
    os.kill(int(pid), signal.SIGTERM)


def judge(setup, user):
    run = subprocess.run([program("zype-host"), "--policies", setup.out + "/policies.conf",
                          "--client", "10.0.0.1", "--user", user, "http://adult.test/"],
                         capture_output=True, text=True, timeout=60)
    return run.stdout.split(":")[0]


def test_users_the_search_finds_get_its_policy(setup, slapd):
    setup.list("adlt/domains", "adult.test")
    setup.config(CONFIG % ("proxy-pw", SEARCH % slapd))
    status, _, err = setup.run()
    assert status == 0, err
    policies = setup.read("policies.conf")
    secret = os.path.join(setup.out, "directory.secret")
    assert "[directory people]\nuri = ldap://127.0.0.1:%s\nbase = ou=people,dc=school,dc=example" \
           "\nuser-scope = sub\nuser-filter = (&(objectclass=inetOrgPerson)(uid=%%u)" \
           "(!(uid=nils)))\ngroup-search = no\nbind-dn = cn=proxy,ou=services,dc=school," \
           "dc=example\nbind-password-file = %s\ncache-seconds = 60\nmiss-seconds = 60\n" \
           % (slapd, secret) in policies
    assert "directory = people\ndirectory-found = yes\n" in policies
    assert stat.S_IMODE(os.stat(secret).st_mode) == 0o600
    with open(secret) as f:
        assert f.read() == "proxy-pw\n"
    # The password is in its file only.
    for name in ("policies.conf", "IMPORT.txt"):
        assert "proxy-pw" not in setup.read(name)
    assert judge(setup, "tom") == "PASS policy people"
    assert judge(setup, "pia") == "PASS policy people"
    assert judge(setup, "nils") == "BLOCK policy default"  # the filter leaves him out
    assert judge(setup, "ghost") == "BLOCK policy default"  # not in the directory
    assert judge(setup, "*") == "BLOCK policy default"  # escaped: no wildcard


def squidguard(setup, user):
    """squidGuard's own answer on the setup: 'pass' or 'block'."""
    run = subprocess.run(["squidGuard", "-c", setup.conf],
                         input="http://adult.test/ 10.0.0.1/- %s GET -\n" % user,
                         capture_output=True, text=True, timeout=60)
    answer = run.stdout.strip()
    assert answer in ("ERR", 'OK rewrite-url="http://block.example/"'), (answer, run.stderr)
    return "pass" if answer == "ERR" else "block"


def test_the_import_decides_as_squidguard_does(setup, slapd):
    if not shutil.which("squidGuard"):
        pytest.skip("squidGuard not installed")
    setup.list("adlt/domains", "adult.test")
    logs = os.path.join(setup.root, "logs")
    os.makedirs(logs)
    setup.config("logdir %s\n" % logs + CONFIG % ("proxy-pw", SEARCH % slapd))
    status, _, err = setup.run()
    assert status == 0, err
    for user in ("tom", "pia", "TOM", "nils", "ghost", "-"):
        ours = judge(setup, user)
        theirs = squidguard(setup, user)
        assert (ours == "PASS policy people") == (theirs == "pass"), (user, ours, theirs)


def test_a_wrong_bind_password_leaves_the_users_not_judged(setup, slapd):
    setup.list("adlt/domains", "adult.test")
    setup.config(CONFIG % ("wrong-pw", SEARCH % slapd))
    status, _, err = setup.run()
    assert status == 0, err
    assert judge(setup, "tom") == "ERROR directory people unavailable"
