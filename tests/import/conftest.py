"""Fixtures of the import's tests: the package (the built copy when ctest
names it, else the source tree), a work folder, and squidGuard setups."""

import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, os.pardir, os.pardir, "host", "import")
PACKAGE = os.environ.get("ZYPE_IMPORT_PACKAGE", SOURCE)
sys.path.insert(0, os.path.abspath(PACKAGE))
BIN = os.environ.get("ZYPE_BIN", "")


def program(name):
    path = os.path.join(BIN, name)
    if not BIN or not os.access(path, os.X_OK):
        pytest.skip("%s not built (ZYPE_BIN names the build's bin folder)" % name)
    return path


class Setup:
    """A squidGuard configuration and its lists in a folder of the test."""

    def __init__(self, root):
        self.root = str(root)
        self.db = os.path.join(self.root, "db")
        os.makedirs(self.db)
        self.conf = os.path.join(self.root, "squidGuard.conf")
        self.out = os.path.join(self.root, "out")

    def list(self, name, *lines):
        path = os.path.join(self.db, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("".join(l + "\n" for l in lines))
        return path

    def config(self, text):
        with open(self.conf, "w") as f:
            f.write("dbhome %s\n" % self.db + textwrap.dedent(text))
        return self.conf

    def run(self, ratings=None, out=None):
        """The import as a command: (exit status, stdout, stderr)."""
        ratings = ratings or program("zype-ratings")
        script = os.path.join(SOURCE, "zype-import-squidguard")
        if BIN and os.path.exists(os.path.join(BIN, "zype-import-squidguard")):
            script = os.path.join(BIN, "zype-import-squidguard")
        run = subprocess.run([sys.executable, script, "--ratings", ratings, self.conf,
                              out or self.out], capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout, run.stderr

    def read(self, *parts):
        with open(os.path.join(self.out, *parts)) as f:
            return f.read()


@pytest.fixture
def setup(tmp_path):
    return Setup(tmp_path)


@pytest.fixture
def expressions_ratings(tmp_path):
    """A zype-ratings that reads expressions files as far as the import can
    tell (it refuses the import's probe), otherwise the build's."""
    real = program("zype-ratings")
    path = tmp_path / "zype-ratings"
    path.write_text('#!/bin/sh\ncase "$2" in */.probe) echo "$2/x/expressions:1: not a '
                    'regular expression" >&2; exit 1;; esac\nexec %s "$@"\n' % real)
    path.chmod(0o755)
    return str(path)


def reads_expressions(ratings):
    return subprocess.run([os.path.join(HERE, "reads-expressions.sh"), ratings]).returncode == 0
