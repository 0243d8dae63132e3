"""squidGuard's per-acl redirect: one block page per policy, served through
zype-blockpage's --redirects; one page for all stays zype-host's own."""

import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

import pytest

from conftest import program

PER_ACL = """
src pupils { ip 10.1.0.0/16 }
src staff { ip 10.2.0.0/16 }
dest adlt {
    domainlist adlt/domains
}
acl {
    pupils {
        pass !adlt all
        redirect 302:http://pupils.example/?c=%a&p=%s&t=%t&u=%u
    }
    staff { pass !adlt all }
    default {
        pass !adlt all
        redirect http://everyone.example/?u=%u
    }
}
"""


def pages(text):
    return dict(line.split(" ", 1) for line in text.splitlines() if line and line[0] != "#")


def test_each_acl_redirect_becomes_its_policys_block_page(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(PER_ACL)
    status, _, err = setup.run()
    assert status == 0, err
    assert pages(setup.read("block-pages.conf")) == {
        "pupils": "http://pupils.example/?c=%a&p=%p&t=%n&u=%u",
        "staff": "http://everyone.example/?u=%u",  # an acl without one takes the default's
        "default": "http://everyone.example/?u=%u",
    }
    page = setup.read("block-page.txt").strip()
    assert page.startswith("http://127.0.0.1:8081/blocked?policy=%p&")
    squid = setup.read("squid.conf")
    assert "--block-page " + page in squid
    assert "--redirects %s/block-pages.conf" % setup.out in squid
    report = setup.read("IMPORT.txt")
    assert "2 block pages, one per policy" in report
    assert "the status code is dropped" in report


def test_one_redirect_for_every_policy_needs_no_service(setup):
    setup.list("adlt/domains", "adult.test")
    setup.config(PER_ACL.replace("302:http://pupils.example/?c=%a&p=%s&t=%t&u=%u",
                                 "http://everyone.example/?u=%u"))
    status, _, err = setup.run()
    assert status == 0, err
    assert setup.read("block-page.txt") == "http://everyone.example/?u=%u\n"
    assert not os.path.exists(os.path.join(setup.out, "block-pages.conf"))
    assert "--redirects" not in setup.read("squid.conf")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NoFollow(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def test_the_service_sends_each_policy_to_its_page(setup, tmp_path):
    service = program("zype-blockpage")
    setup.list("adlt/domains", "adult.test")
    setup.config(PER_ACL)
    status, _, err = setup.run()
    assert status == 0, err
    templates = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                             "host", "blockpage", "templates")
    port = free_port()
    proc = subprocess.Popen([service, "--listen", "127.0.0.1:%d" % port, "--templates", templates,
                             "--redirects", os.path.join(setup.out, "block-pages.conf")],
                            stderr=subprocess.PIPE, text=True)
    try:
        opener = urllib.request.build_opener(NoFollow)
        query = "policy=%s&reason=category&code=01&category=adlt&url=http%%3A%%2F%%2Fadult.test%%2F" \
                "&client=10.1.2.3&user=-"
        location = None
        for _ in range(100):
            try:
                opener.open("http://127.0.0.1:%d/blocked?%s" % (port, query % "pupils"), timeout=5)
            except urllib.error.HTTPError as e:
                location = e.code, e.headers.get("Location")
                break
            except OSError:
                time.sleep(0.05)
        assert location == (302, "http://pupils.example/?c=10.1.2.3&p=pupils&t=adlt"
                                 "&u=http%3A%2F%2Fadult.test%2F")
        with pytest.raises(urllib.error.HTTPError) as e:
            opener.open("http://127.0.0.1:%d/blocked?%s" % (port, query % "staff"), timeout=5)
        assert e.value.headers.get("Location") == "http://everyone.example/?u=http%3A%2F%2Fadult.test%2F"
    finally:
        proc.terminate()
        proc.wait(timeout=10)
