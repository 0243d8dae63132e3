"""squidGuard's rewrite rules (s@FROM@TO@FLAGS in a rew block) as zype-host's.

squidGuard compiles FROM as a POSIX extended expression (glibc's regcomp)
and matches it against the URL as Squid hands it over; the first rule of the
block that matches rewrites. zype-host compiles FROM with RE2. The two agree
once FROM is written for RE2 and matched leftmost-longest (the flag p), as
POSIX matches; a construct with another meaning, or one that RE2 lacks, is
refused. TO means the same in both (\\N a group, & the whole match, \\x the
byte x) and is kept as written; so are the flags i, g, r and R.
"""

import re


class RewriteError(Exception):
    pass


FLAGS = set("igrR")
# glibc's escapes of a letter that mean something; every other escaped letter
# is the letter itself. \w \W \s \S \b \B mean what they mean in RE2.
GNU_CLASSES = set("wWsSbB")
QUANTIFIERS = set("*+?")


def split_rule(text):
    """(FROM, TO, FLAGS) of "s@FROM@TO@FLAGS", with "\\@" kept as written."""
    if not text.startswith("s@"):
        raise RewriteError("a rule is s@FROM@TO@FLAGS")
    parts, current, i = [], [], 2
    while i < len(text) and len(parts) < 2:
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            current.append(text[i:i + 2])
            i += 2
            continue
        if c == "@":
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
        i += 1
    if len(parts) < 2:
        raise RewriteError("a rule is s@FROM@TO@FLAGS (an @ in FROM or TO is written \\@)")
    flags = text[i:]
    unknown = sorted(set(flags) - FLAGS)
    if unknown:
        raise RewriteError("flag %s is not one of squidGuard's (i, g, r, R)" % unknown[0])
    if len(set(flags)) != len(flags) or ("r" in flags and "R" in flags):
        raise RewriteError("flags %s repeat or contradict one another" % flags)
    if not parts[0]:
        raise RewriteError("the pattern is empty")
    return parts[0], parts[1], flags


def bracket(pattern, i):
    """(RE2 text, index after it) of the bracket expression at pattern[i]."""
    j = i + 1
    out = ["["]
    if j < len(pattern) and pattern[j] == "^":
        out.append("^")
        j += 1
    first = True
    while j < len(pattern):
        c = pattern[j]
        if c == "]" and not first:
            out.append("]")
            return "".join(out), j + 1
        first = False
        if c == "[" and j + 1 < len(pattern) and pattern[j + 1] in ".=:":
            kind = pattern[j + 1]
            end = pattern.find(kind + "]", j + 2)
            if end < 0:
                raise RewriteError("a bracket expression's [%s is not closed" % kind)
            if kind != ":":
                raise RewriteError("collating elements and equivalence classes ([%s ... %s]) "
                                   "have no RE2 form" % (kind, kind))
            out.append(pattern[j:end + 2])
            j = end + 2
            continue
        if c == "\\":
            # A backslash in a bracket is itself to POSIX, an escape to RE2.
            out.append("\\x5c")
        elif c == "@":
            out.append("\\x40")
        elif c == "]":
            out.append("\\]")
        elif c == "[":
            out.append("\\[")
        else:
            out.append(c)
        j += 1
    raise RewriteError("a bracket expression is not closed")


def translate_pattern(pattern):
    """FROM written for RE2 (to be matched leftmost-longest); raises
    RewriteError for what has no faithful form."""
    out = []
    i = 0
    previous = None  # "quantifier", "open" or None
    while i < len(pattern):
        c = pattern[i]
        kind = None
        if c == "\\":
            if i + 1 >= len(pattern):
                raise RewriteError("the pattern ends with a backslash")
            n = pattern[i + 1]
            if n.isdigit():
                raise RewriteError("backreferences (\\%s) have no RE2 form" % n)
            if n in "<>`'":
                raise RewriteError("\\%s (a word or buffer edge of GNU regex) has no RE2 form" % n)
            if n.isalpha():
                out.append("\\" + n if n in GNU_CLASSES else n)
            elif ord(n) < 0x80:
                out.append("\\" + n)
            else:
                out.append(n)
            i += 2
        elif c == "[":
            text, i = bracket(pattern, i)
            out.append(text)
        elif c in QUANTIFIERS or c == "{":
            if c == "{":
                raise RewriteError("counted repetitions ({m,n}) are not translated")
            if previous == "quantifier":
                raise RewriteError("stacked repetitions (%s) mean another thing to RE2"
                                   % pattern[i - 1:i + 1])
            if previous == "open" or not out:
                raise RewriteError("a repetition (%s) with nothing before it" % c)
            out.append(c)
            kind = "quantifier"
            i += 1
        elif c == "(":
            out.append(c)
            kind = "open"
            i += 1
        elif c == "|":
            out.append(c)
            kind = "open"
            i += 1
        else:
            out.append(c)
            i += 1
        previous = kind
    return "".join(out)


def translate_rule(text):
    """zype-host's rule for squidGuard's "s@FROM@TO@FLAGS"; raises RewriteError."""
    pattern, replacement, flags = split_rule(text)
    return "s@%s@%s@%sp" % (translate_pattern(pattern), replacement, flags)
