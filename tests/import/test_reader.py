"""The token reader and the model: squidGuard's grammar ignores line ends."""

import pytest

from zype_import.model import parse
from zype_import.report import Refused, Report
from zype_import.tokens import read_tokens


def words(text):
    tokens, errors = read_tokens(text)
    assert not errors
    return [(t.text, t.line) for t in tokens]


def test_tokens_braces_comments_quotes_and_lines():
    assert words('src a{ip 10.0.0.1}# c { }\n  user "x y"\n}') == [
        ("src", 1), ("a", 1), ("{", 1), ("ip", 1), ("10.0.0.1", 1), ("}", 1),
        ("user", 2), ("x y", 2), ("}", 3)]
    tokens, errors = read_tokens('user "open\n')
    assert errors == [(1, "a quote that is not closed")]


@pytest.mark.parametrize("text", [
    "src boss { ip 10.1.7.7 user carol }",
    "src boss {\n ip 10.1.7.7\n user carol\n}",
    "src boss\n{ ip\n10.1.7.7 user\ncarol }",
])
def test_src_statements_end_at_keywords_not_at_line_ends(text):
    report = Report("c")
    config = parse(text, report)
    assert not report.problems
    [src] = config.srcs
    assert [(s.key, s.words()) for s in src.statements] == [("ip", ["10.1.7.7"]),
                                                            ("user", ["carol"])]


def test_acl_entries_else_and_times_on_one_line():
    report = Report("c")
    config = parse("time t { weekly * 08:00-09:00 } acl { a within t { pass !x all } else "
                   "{ pass none } default { pass all redirect http://b/ } }", report)
    assert not report.problems
    a, default = config.acls
    assert (a.name, a.mode, a.time) == ("a", "within", "t")
    assert [s.words() for s in a.statements] == [["!x", "all"]]
    assert [s.words() for s in a.else_statements] == [["none"]]
    assert [(s.key, s.words()) for s in default.statements] == [
        ("pass", ["all"]), ("redirect", ["http://b/"])]
    assert config.times["t"].statements[0].words() == ["*", "08:00-09:00"]


@pytest.mark.parametrize("text, line, what", [
    ("src a {\n frobnicate x\n}", 2, "src a: unknown keyword 'frobnicate'"),
    ("dest a {\n colour red\n}", 2, "dest a: unknown keyword 'colour'"),
    ("acl {\n default {\n  deny all\n }\n}", 3, "unknown keyword 'deny'"),
    ("time t {\n hourly 10\n}", 2, "unknown keyword 'hourly'"),
    ("ldapcacheseconds 300\n", 1, "unknown keyword 'ldapcacheseconds'"),
    ("src a {\n ip 10.0.0.1\n", 2, "'}' missing"),
])
def test_unknown_keywords_and_broken_blocks_are_problems(text, line, what):
    report = Report("c")
    try:
        parse(text, report)
    except Refused:
        pass
    assert any(l == line and what in w for _, l, w in report.problems), report.problems
