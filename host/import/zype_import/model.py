"""squidGuard's configuration as blocks of statements.

A statement is a keyword and the words up to the next keyword of its block
(or the block's end), so line ends do not matter. A word that starts a
statement but is no keyword of its block is a problem: it may restrict, and
what the import does not understand it does not translate.
"""

from dataclasses import dataclass, field

from .report import Refused
from .tokens import read_tokens

# Settings of the file: one value each. None of them restricts anything.
SETTINGS = {"dbhome", "logdir", "syslog", "groupttl", "ldapcachetime", "ldapprotover",
            "ldapbinddn", "ldapbindpass", "mysqlusername", "mysqlpassword", "mysqldb"}
BLOCKS = {"dest": "dest", "destination": "dest", "src": "src", "source": "src",
          "rew": "rew", "rewrite": "rew", "time": "time"}
TOP_LEVEL = SETTINGS | set(BLOCKS) | {"acl"}
# The keywords that start a statement in each kind of block.
KEYWORDS = {
    "src": {"ip", "iplist", "user", "userlist", "domain", "ldapusersearch", "ldapipsearch",
            "execuserlist", "userquery", "userquota", "group", "netgroup", "log", "logfile",
            "within", "outside", "continue"},
    "dest": {"domainlist", "urllist", "expressionlist", "redirect", "rewrite", "log", "logfile",
             "within", "outside"},
    "time": {"weekly", "date"},
    "acl": {"pass", "redirect", "rewrite", "log", "logfile", "next"},
}


@dataclass
class Statement:
    key: str
    args: list  # Token
    line: int

    def words(self):
        return [t.text for t in self.args]


@dataclass
class Block:
    kind: str
    name: str
    line: int
    mode: str = None  # within, outside or None
    time: str = None
    statements: list = field(default_factory=list)


@dataclass
class AclEntry:
    name: str
    line: int
    mode: str = None
    time: str = None
    statements: list = field(default_factory=list)
    else_statements: list = None
    else_line: int = 0


@dataclass
class Config:
    settings: list = field(default_factory=list)  # (key, value, line)
    times: dict = field(default_factory=dict)
    srcs: list = field(default_factory=list)
    dests: list = field(default_factory=list)
    rewrites: dict = field(default_factory=dict)
    acls: list = field(default_factory=list)

    def setting(self, key, default=None):
        for k, value, _ in self.settings:
            if k == key:
                return value
        return default


class Parser:
    def __init__(self, tokens, report):
        self.tokens = tokens
        self.pos = 0
        self.report = report
        self.config = Config()

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self):
        token = self.peek()
        self.pos += 1
        return token

    def last_line(self):
        return self.tokens[-1].line if self.tokens else 1

    def fail(self, line, what):
        self.report.problem(line, what)
        raise Refused()

    def word(self, token):
        """The text of a token that is a word (not a brace)."""
        return None if token is None or (token.text in "{}" and not token.quoted) else token.text

    def is_brace(self, token, brace):
        return token is not None and not token.quoted and token.text == brace

    def expect(self, brace, after):
        token = self.take()
        if not self.is_brace(token, brace):
            line = token.line if token else self.last_line()
            self.fail(line, "'%s' expected after %s, found %s"
                      % (brace, after, "the end of the file" if token is None
                         else "'%s'" % token.text))

    def header(self, what):
        """[within|outside TIME] before a block's '{'."""
        token = self.peek()
        if token is not None and not token.quoted and token.text in ("within", "outside"):
            self.take()
            name = self.word(self.take())
            if name is None:
                self.fail(token.line, "%s %s without a time name" % (what, token.text))
            return token.text, name
        return None, None

    def statements(self, kind, what):
        """The statements of a block body up to its '}' (taken)."""
        keys = KEYWORDS[kind]
        out = []
        while True:
            token = self.take()
            if token is None:
                self.fail(self.last_line(), "%s: '}' missing" % what)
            if self.is_brace(token, "}"):
                return out
            if self.is_brace(token, "{"):
                self.fail(token.line, "%s: '{' where a statement was expected" % what)
            if not token.quoted and token.text in keys:
                out.append(Statement(token.text, [], token.line))
            elif out:
                # A word after a keyword is one of its arguments, as in
                # squidGuard's grammar; each statement checks its own.
                out[-1].args.append(token)
            else:
                out.append(Statement(token.text, [], token.line))
                self.report.problem(token.line, "%s: unknown keyword '%s'; it may restrict, "
                                    "so it is not imported" % (what, token.text))

    def block_body(self, block):
        block.statements = self.statements(block.kind, "%s %s" % (block.kind, block.name))
        # "within TIME" or "outside TIME" may also stand in the body.
        kept = []
        for s in block.statements:
            if s.key in ("within", "outside") and block.kind in ("src", "dest"):
                if len(s.args) != 1:
                    self.report.problem(s.line, "%s %s: %s takes one time name"
                                        % (block.kind, block.name, s.key))
                else:
                    block.mode, block.time = s.key, s.args[0].text
            else:
                kept.append(s)
        block.statements = kept

    def rewrite_body(self, block):
        """The rules of a rew block, each a statement "s" of one word, and its
        log statements; a brace inside is a problem (squidGuard refuses it
        too), read past up to the block's end."""
        depth = 1
        while True:
            token = self.take()
            if token is None:
                self.fail(self.last_line(), "rew: '}' missing")
            if self.is_brace(token, "{"):
                if depth == 1:
                    self.report.problem(token.line, "rew %s: '{' inside a rule is not translated"
                                        % block.name)
                depth += 1
            elif self.is_brace(token, "}"):
                depth -= 1
                if depth == 0:
                    return
            elif depth == 1 and not token.quoted and token.text in ("log", "logfile"):
                target = self.take()
                if target is None or self.is_brace(target, "{") or self.is_brace(target, "}"):
                    self.fail(token.line, "rew %s: %s without a file" % (block.name, token.text))
                block.statements.append(Statement(token.text, [target], token.line))
            elif depth == 1:
                block.statements.append(Statement("s", [token], token.line))

    def parse(self):
        config = self.config
        while True:
            token = self.take()
            if token is None:
                return config
            key = self.word(token)
            if key is None:
                self.fail(token.line, "unexpected '%s'" % token.text)
            if key in BLOCKS:
                kind = BLOCKS[key]
                name = self.word(self.take())
                if name is None:
                    self.fail(token.line, "%s without a name" % key)
                block = Block(kind, name, token.line)
                block.mode, block.time = self.header("%s %s" % (kind, name))
                self.expect("{", "%s %s" % (key, name))
                if kind == "rew":
                    self.rewrite_body(block)
                    if name in config.rewrites:
                        self.report.problem(token.line, "rew %s is defined twice" % name)
                    config.rewrites[name] = block
                    continue
                self.block_body(block)
                if kind == "time":
                    if name in config.times:
                        self.report.problem(token.line, "time %s is defined twice" % name)
                    config.times[name] = block
                else:
                    group = config.srcs if kind == "src" else config.dests
                    if any(b.name == name for b in group):
                        self.report.problem(token.line, "%s %s is defined twice" % (kind, name))
                    group.append(block)
            elif key == "acl":
                self.expect("{", "acl")
                self.parse_acl()
            elif key in SETTINGS:
                value = self.word(self.take())
                if value is None:
                    self.fail(token.line, "%s without a value" % key)
                config.settings.append((key, value, token.line))
            else:
                self.report.problem(token.line, "unknown keyword '%s'" % key)
                # Read on from the next statement of the file, so that every
                # problem is listed.
                while self.peek() is not None and (self.peek().quoted or self.peek().text not in
                                                   TOP_LEVEL):
                    self.take()

    def parse_acl(self):
        while True:
            token = self.take()
            if token is None:
                self.fail(self.last_line(), "acl: '}' missing")
            if self.is_brace(token, "}"):
                return
            name = self.word(token)
            if name is None:
                self.fail(token.line, "acl: '{' where an entry's name was expected")
            if name == "else":
                self.fail(token.line, "acl: else without an entry before it")
            entry = AclEntry(name, token.line)
            entry.mode, entry.time = self.header("acl entry %s" % name)
            self.expect("{", "acl entry %s" % name)
            entry.statements = self.statements("acl", "acl entry %s" % name)
            following = self.peek()
            if following is not None and not following.quoted and following.text == "else":
                self.take()
                self.expect("{", "else")
                entry.else_line = following.line
                entry.else_statements = self.statements("acl", "else of acl entry %s" % name)
            self.config.acls.append(entry)


def parse(text, report):
    """The Config of a configuration's text; problems go to report. Raises
    Refused when the text cannot be read on (a brace missing)."""
    tokens, errors = read_tokens(text)
    for line, what in errors:
        report.problem(line, what)
    return Parser(tokens, report).parse()
