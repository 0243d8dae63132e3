"""squidGuard's blocks as zype's policies and category folders.

The translation keeps squidGuard's decisions. What it cannot keep and what
could widen access or drop a restriction is a problem (the import is refused);
a difference that can never widen access is a note in IMPORT.txt.
"""

import datetime
import ipaddress
import os
import re
from dataclasses import dataclass, field

from . import lists
from .rewrites import RewriteError, translate_rule
from .ldap import LdapUrlError, parse_user_search
from .times import EVERY_MINUTE, TimeError, last_date, weekly_minutes, windows_text

# Category codes: the dests from 01 on, in the order of the file; two codes of
# the importer's own for "no dest covers it" (a pass list ending in none) and
# for a host that is an address (in-addr).
UNLISTED_CODE = 0x7E
ADDRESS_CODE = 0x7F
MAX_DESTS = 0x7D
TERMINATORS = {"all": True, "any": True, "none": False}
# A name that becomes a file or folder name: no '/', no NUL, no leading dot.
SAFE_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.+-]{0,63}")
ACCESS_LOG = "not translated: zype-host writes every verdict to Squid's access log (%ea)"
# src keywords whose condition zype-host cannot hold; leaving the src out
# would give its clients another policy, maybe a wider one.
UNTRANSLATED_SRC = {
    "domain": "client domain names are not translated",
    "ldapipsearch": "directory lookups are not translated yet",
    "execuserlist": "user lists from a command are not translated",
    "userquery": "user lists from a database are not translated",
    "userquota": "user quotas are not translated",
    "group": "system groups are not translated",
    "netgroup": "netgroups are not translated",
    "continue": "continue is not translated",
}


@dataclass
class Dest:
    name: str
    code: int
    line: int
    lists: dict = field(default_factory=lambda: {"domains": [], "urls": [], "expressions": []})
    redirect: bool = False
    timed: bool = False


@dataclass
class Source:
    name: str
    line: int
    networks: list
    users: list  # None: no user condition
    mode: str
    time: str
    search: object = None  # ldap.UserSearch: the users an ldapusersearch finds


@dataclass
class Translation:
    dests: list = field(default_factory=list)
    sources: list = field(default_factory=list)
    policies: list = field(default_factory=list)  # name, src, time, rule
    orders: list = field(default_factory=list)
    blocking: set = field(default_factory=set)  # codes that some pass list blocks
    redirects: list = field(default_factory=list)  # (page, line)
    rewrites: dict = field(default_factory=dict)  # rew name: zype-host's rules
    default_redirect: tuple = None
    directory: dict = field(default_factory=dict)  # squidGuard's ldap* settings

    def codes(self):
        return {d.name: d.code for d in self.dests}


def safe_name(name):
    return SAFE_NAME.fullmatch(name) is not None and name not in (".", "..")


def network_items(text):
    """CIDR networks of an address, network (/bits or /mask) or range.
    Raises ValueError."""
    if "-" in text:
        first, last = text.split("-", 1)
        return [str(n) for n in ipaddress.summarize_address_range(
            ipaddress.ip_address(first), ipaddress.ip_address(last))]
    return [str(ipaddress.ip_network(text, strict=False))]


class Translator:
    def __init__(self, config, conf_path, report, today=None):
        self.config = config
        self.conf_path = conf_path
        self.report = report
        self.out = Translation()
        self.today = today or datetime.date.today()
        self.dbhome = config.setting("dbhome", os.path.dirname(conf_path))
        self.time_cache = {}
        self.ldap_lines = []  # (line, shown) of squidGuard's ldap* settings

    def path_of(self, name):
        return name if os.path.isabs(name) else os.path.join(self.dbhome, name)

    def one_arg(self, statement, what):
        if len(statement.args) != 1:
            self.report.problem(statement.line, "%s takes one %s, found %d words"
                                % (statement.key, what, len(statement.args)))
            return None
        return statement.args[0].text

    # -- settings and rewrites ---------------------------------------------
    def settings(self):
        ldap = {"ldapbinddn", "ldapbindpass", "ldapcachetime", "ldapprotover"}
        for key, value, line in self.config.settings:
            if key in ldap:
                self.ldap_setting(key, value, line)
            elif key not in ("dbhome", "logdir"):
                self.report.note(line, key + " " + value, "not translated")

    def use_rewrite(self, name):
        """zype-host's rules of the rew block NAME, translated when an acl
        first names it (a block no acl names rewrites nothing)."""
        if name not in self.out.rewrites:
            self.out.rewrites[name] = self.rewrite_rules(self.config.rewrites[name])
        return name

    def unused_rewrites(self):
        for name, block in self.config.rewrites.items():
            if name not in self.out.rewrites:
                self.report.note(block.line, "rew " + name, "not translated: no acl uses it")

    def rewrite_rules(self, block):
        """zype-host's rules of a rew block, in its order."""
        if block.mode:
            self.report.problem(block.line, "rew %s %s %s: a rew block with a time is not "
                                "translated" % (block.name, block.mode, block.time))
        rules = []
        for s in block.statements:
            if s.key in ("log", "logfile"):
                self.report.note(s.line, "rew %s: %s %s" % (block.name, s.key, s.words()[0]),
                                 "not translated: Squid's access log holds the rewritten URL")
                continue
            token = s.args[0]
            if token.quoted:
                self.report.problem(s.line, "rew %s: a quoted rule is not translated" % block.name)
                continue
            try:
                rules.append(translate_rule(token.text))
            except RewriteError as error:
                self.report.problem(s.line, "rew %s: %s: %s" % (block.name, token.text, error))
        if not any(s.key == "s" for s in block.statements):
            self.report.problem(block.line, "rew %s holds no rule" % block.name)
        return rules

    def ldap_setting(self, key, value, line):
        """squidGuard's bind and cache settings, for the directories of its
        ldapusersearch srcs (a password is never written into a report)."""
        directory = self.out.directory
        # Shown without its value: the password stays out of IMPORT.txt.
        self.ldap_lines.append((line, key if key == "ldapbindpass" else key + " " + value))
        if key == "ldapbinddn":
            directory["bind-dn"] = value
        elif key == "ldapbindpass":
            directory["password"] = value
        elif key == "ldapcachetime":
            if not re.fullmatch(r"[0-9]{1,6}", value) or int(value) > 604800:
                self.report.problem(line, "ldapcachetime %s: seconds, a whole number up to "
                                    "604800" % value)
            else:
                directory["cache-seconds"] = int(value)
        elif value not in ("2", "3"):
            self.report.problem(line, "ldapprotover %s: 2 or 3" % value)
        elif value == "2":
            self.report.note(line, "ldapprotover 2", "zype-host speaks LDAP version 3; a "
                             "directory that refuses it leaves its users not judged")

    # -- dests -------------------------------------------------------------
    def dests(self):
        report = self.report
        if len(self.config.dests) > MAX_DESTS:
            report.problem(self.config.dests[MAX_DESTS].line,
                           "more than %d dest blocks" % MAX_DESTS)
        for index, block in enumerate(self.config.dests[:MAX_DESTS], 1):
            name = block.name
            if not safe_name(name):
                report.problem(block.line, "dest %r: a name of letters, digits and _.+- "
                               "(at most 64, not starting with a dot) names its folder" % name)
                continue
            dest = Dest(name, index, block.line, timed=block.mode is not None)
            self.out.dests.append(dest)
            if dest.timed:
                report.note(block.line, "dest %s %s %s" % (name, block.mode, block.time),
                            "not translated: the dest is in force at every time, so where it "
                            "blocks it blocks more (a pass list that names it as passing is "
                            "refused)")
            for s in block.statements:
                key = s.key
                if key in ("domainlist", "urllist", "expressionlist"):
                    given = self.one_arg(s, "file")
                    if given is None:
                        continue
                    path = self.path_of(given)
                    try:
                        lists.check(path)
                    except lists.ListError as e:
                        report.problem(s.line, "%s %s of dest %s: %s" % (key, path, name, e))
                        continue
                    kind = {"domainlist": "domains", "urllist": "urls",
                            "expressionlist": "expressions"}[key]
                    dest.lists[kind].append((path, s.line, key))
                    if key == "expressionlist":
                        report.note(s.line, "expressionlist " + given,
                                    "translated into lists/%s/expressions (comments and blank "
                                    "lines dropped); nothing is lost" % name)
                elif key == "redirect":
                    if self.one_arg(s, "URL") is not None:
                        dest.redirect = True
                        report.note(s.line, "redirect in dest " + name,
                                    "not translated: blocks show the block page of the acl")
                elif key == "rewrite":
                    report.problem(s.line, "rewrite in dest %s: a dest's rewrite is not translated"
                                   % name)
                elif key in ("log", "logfile"):
                    report.note(s.line, key + " " + " ".join(s.words()), ACCESS_LOG)

    # -- srcs --------------------------------------------------------------
    def read_networks(self, s, where):
        networks = []
        for arg in s.args:
            try:
                networks += network_items(arg.text)
            except ValueError:
                self.report.problem(arg.line, "%s of src %s: not an address, network or range: "
                                    "%r" % (s.key, where, arg.text))
        return networks

    def read_iplist(self, s, where):
        given = self.one_arg(s, "file")
        if given is None:
            return []
        path = self.path_of(given)
        networks = []
        try:
            for number, entry in enumerate(lists.lines(path, lists.MAX_SOURCE_LIST_BYTES), 1):
                for item in entry.split("#", 1)[0].split():
                    try:
                        networks += network_items(item)
                    except ValueError:
                        self.report.problem(number, "not an address, network or range: %r "
                                            "(iplist of src %s)" % (item, where), path)
        except lists.ListError as e:
            self.report.problem(s.line, "iplist %s of src %s: %s" % (path, where, e))
        return networks

    def read_userlist(self, s, where):
        given = self.one_arg(s, "file")
        if given is None:
            return []
        path = self.path_of(given)
        users = []
        try:
            for entry in lists.lines(path, lists.MAX_SOURCE_LIST_BYTES):
                entry = entry.split("#", 1)[0].strip()
                if entry:
                    users.append(entry.split(":", 1)[0].strip())
        except lists.ListError as e:
            self.report.problem(s.line, "userlist %s of src %s: %s" % (path, where, e))
        return users

    def srcs(self):
        report = self.report
        for block in self.config.srcs:
            name = block.name
            if not safe_name(name):
                report.problem(block.line, "src %r: a name of letters, digits and _.+- "
                               "(at most 64, not starting with a dot) names its policy files"
                               % name)
                continue
            networks, users = [], None
            searches = []
            address_condition = False
            for s in block.statements:
                key = s.key
                if key == "ip":
                    address_condition = True
                    networks += self.read_networks(s, name)
                elif key == "iplist":
                    address_condition = True
                    networks += self.read_iplist(s, name)
                elif key == "user":
                    users = (users or []) + s.words()
                elif key == "userlist":
                    users = (users or []) + self.read_userlist(s, name)
                elif key == "ldapusersearch":
                    url = self.one_arg(s, "LDAP URL")
                    if url is None:
                        continue
                    try:
                        searches.append((parse_user_search(url), s.line))
                    except LdapUrlError as e:
                        report.problem(s.line, "ldapusersearch in src %s: %s; refused rather "
                                       "than give its users another policy" % (name, e))
                elif key in UNTRANSLATED_SRC:
                    report.problem(s.line, "%s in src %s: %s; refused rather than give its "
                                   "clients another policy" % (key, name, UNTRANSLATED_SRC[key]))
                elif key in ("log", "logfile"):
                    report.note(s.line, key + " " + " ".join(s.words()), ACCESS_LOG)
            if address_condition and not networks:
                # An address condition that holds no address must not become
                # no condition, which takes every client.
                report.problem(block.line, "src %s: none of its addresses can be read" % name)
            search = None
            if len(searches) > 1:
                # squidGuard takes a user whom any of them finds; one policy
                # asks one directory.
                report.problem(searches[1][1], "src %s: more than one ldapusersearch; one "
                               "directory a policy is translated" % name)
            elif searches and users is not None:
                # squidGuard takes a user listed or found: either one, which
                # zype-host's conditions (all must hold) cannot say.
                report.problem(searches[0][1], "src %s: ldapusersearch beside user or userlist "
                               "(squidGuard takes a user of either) is not translated" % name)
            elif searches:
                search = searches[0][0]
                report.note(searches[0][1], "ldapusersearch of src " + name,
                            "a directory that cannot answer leaves its users not judged "
                            "(squidGuard gives them the next src); the user's name is escaped "
                            "in the filter (squidGuard puts it in as it is, so that a name "
                            "such as '*' finds every entry)")
            if users is not None:
                report.note(block.line, "users of src " + name,
                            "compared without case (squidGuard compares them as written)")
            self.out.sources.append(Source(name, block.line, networks, users, block.mode,
                                           block.time, search))

    # -- times -------------------------------------------------------------
    def time_of(self, name, line):
        """The minutes of the week a time block holds, or None (a problem)."""
        if name in self.time_cache:
            return self.time_cache[name]
        block = self.config.times.get(name)
        if block is None:
            self.report.problem(line, "unknown time %s" % name)
            self.time_cache[name] = None
            return None
        minutes = set()
        for s in block.statements:
            try:
                if s.key == "weekly":
                    minutes |= weekly_minutes(s.words())
                elif s.key == "date":
                    last = last_date(s.words())
                    if last is None or last >= self.today:
                        self.report.problem(s.line, "date %s in time %s: a policy's time holds "
                                            "weekly windows only" % (" ".join(s.words()), name))
                    else:
                        self.report.note(s.line, "date " + " ".join(s.words()),
                                         "left out: the date is over, it never holds again")
            except TimeError as e:
                self.report.problem(s.line, "time %s: %s" % (name, e))
        self.time_cache[name] = minutes
        return minutes

    def minutes(self, mode, name, line):
        if not mode:
            return set(EVERY_MINUTE)
        held = self.time_of(name, line)
        if held is None:
            return set()
        return set(held) if mode == "within" else set(EVERY_MINUTE) - held

    # -- acls --------------------------------------------------------------
    def pass_list(self, statements, line):
        """A policy's rule from an acl body: the pass order (codes), whether a
        URL no dest covers passes, the block page; None without a pass."""
        codes = self.out.codes()
        timed = {d.name for d in self.out.dests if d.timed}
        defined = {b.name for b in self.config.dests}
        order, passes, blocked, unlisted_passes = [], [], [], True
        redirect = None
        rewrite = None
        seen_pass = False
        for s in statements:
            key = s.key
            if key == "pass":
                seen_pass = True
                for position, arg in enumerate(s.args):
                    item = arg.text
                    negated = item.startswith("!")
                    name = item[1:] if negated else item
                    if name in TERMINATORS:
                        unlisted_passes = TERMINATORS[name]
                        if negated:
                            unlisted_passes = not unlisted_passes
                        # Nothing after a terminator decides, but a name there
                        # that is no dest is a slip all the same.
                        for later in s.args[position + 1:]:
                            bare = later.text.lstrip("!")
                            if bare not in defined and bare not in TERMINATORS and \
                                    bare != "in-addr":
                                self.report.problem(s.line, "pass %s: no dest of that name"
                                                    % later.text)
                        break
                    if name == "in-addr":
                        code = ADDRESS_CODE
                    elif name in codes:
                        code = codes[name]
                        if name in timed and not negated:
                            self.report.problem(s.line, "pass %s: dest %s has a time; a dest "
                                                "that passes is not translated with one" %
                                                (item, name))
                    else:
                        if name not in defined:
                            self.report.problem(s.line, "pass %s: no dest of that name" % item)
                        continue
                    if code in order:
                        continue
                    order.append(code)
                    (blocked if negated else passes).append(code)
                    if negated:
                        self.out.blocking.add(code)
            elif key == "redirect":
                page = self.one_arg(s, "URL")
                if page is not None:
                    redirect = (page, s.line)
            elif key == "rewrite":
                name = self.one_arg(s, "rew name")
                if name is not None and name not in self.config.rewrites:
                    self.report.problem(s.line, "rewrite %s: no rew block of that name" % name)
                elif name is not None:
                    rewrite = self.use_rewrite(name)
            elif key in ("log", "logfile"):
                self.report.note(s.line, key + " " + " ".join(s.words()), ACCESS_LOG)
            elif key == "next":
                self.report.problem(s.line, "next: not translated")
        if not seen_pass:
            return None, redirect, rewrite
        return {"order": order, "blocked": blocked, "passes": passes,
                "unlisted_passes": unlisted_passes}, redirect, rewrite

    def acls(self):
        report = self.report
        out = self.out
        entries = {}
        default = None
        src_names = {b.name for b in self.config.srcs}
        for entry in self.config.acls:
            if entry.name == "default":
                default = default or entry
                if entry.mode:
                    report.note(entry.line, "default %s %s" % (entry.mode, entry.time),
                                "squidGuard ignores the time of the default acl and takes "
                                "its else at every time when it has one, else its own pass "
                                "list; imported alike")
            else:
                entries.setdefault(entry.name, []).append(entry)
                if entry.name not in src_names:
                    report.note(entry.line, "acl " + entry.name, "no src of that name; left out")
        rules = {}
        pass_all = {"order": [], "blocked": [], "passes": [], "unlisted_passes": True,
                    "redirect": None, "line": 0}
        reported = set()
        with_redirect = {d.code for d in out.dests if d.redirect}

        def rule_of(entry, use_else):
            key = (id(entry), use_else)
            if key not in rules:
                if use_else:
                    statements, line = entry.else_statements, entry.else_line
                else:
                    statements, line = entry.statements, entry.line
                rule, redirect, rewrite = self.pass_list(statements, line)
                if rule is None:
                    # squidGuard takes the default acl's pass list.
                    rule = dict(default_rule())
                rule["redirect"] = redirect
                rule["rewrite"] = rewrite
                rule["line"] = line
                out.orders.append(rule["order"])
                if redirect:
                    out.redirects.append(redirect)
                rules[key] = rule
            return rules[key]

        def default_rule():
            if default is None:
                return pass_all
            # squidGuard ignores the time of the default acl; its else, when
            # it has one, is the default at every time.
            return rule_of(default, default.else_statements is not None)

        def effective(rule):
            """The rule in force, with the rewrite of the acl, else (as
            squidGuard takes it) the default's."""
            kept = effective_pass(rule)
            rewrite = rule.get("rewrite") or default_rule().get("rewrite")
            if kept.get("rewrite") != rewrite:
                kept = dict(kept, rewrite=rewrite)
            return kept

        def effective_pass(rule):
            """squidGuard blocks through the redirect of the dest that decided,
            else that of the acl, else that of the default; with none it
            passes what it would block."""
            if rule is pass_all or rule["redirect"] or default_rule()["redirect"]:
                return rule
            kept = [c for c in rule["blocked"] if c in with_redirect]
            if not rule["blocked"] and rule["unlisted_passes"]:
                return pass_all
            if rule["line"] not in reported:
                reported.add(rule["line"])
                if kept:
                    report.note(rule["line"], "acl without redirect",
                                "neither this acl nor the default names a redirect, so "
                                "squidGuard blocks only by the dests that name one of their "
                                "own; imported so")
                else:
                    report.note(rule["line"], "acl without redirect",
                                "neither this acl nor the default names a redirect, so "
                                "squidGuard passes what it would block; imported as a "
                                "policy that passes everything")
            if not kept:
                return pass_all
            return dict(rule, blocked=kept, unlisted_passes=True,
                        passes=[c for c in rule["order"] if c not in kept])

        for src in out.sources:
            held = self.minutes(src.mode, src.time, src.line)
            remaining = set(held)
            for entry in entries.get(src.name, []):
                when = self.minutes(entry.mode, entry.time, entry.line)
                self.add_policy(src, remaining & when, effective(rule_of(entry, False)))
                if entry.else_statements is not None:
                    self.add_policy(src, remaining - when, effective(rule_of(entry, True)))
                    remaining = set()
                else:
                    remaining -= when
                if not remaining:
                    break
            if remaining:
                self.add_policy(src, remaining, effective(default_rule()))
        self.add_policy(None, set(EVERY_MINUTE), effective(default_rule()))
        out.default_redirect = default_rule()["redirect"]

    def add_policy(self, src, minutes, rule):
        if not minutes:
            return
        base = src.name if src else "default"
        name = base
        # zype-host compares policy names without case.
        taken = {p["name"].lower() for p in self.out.policies}
        n = 2
        while name.lower() in taken:
            name = "%s-%d" % (base, n)
            n += 1
        self.out.policies.append({"name": name, "src": src, "time": windows_text(minutes),
                                  "rule": rule})

    def run(self):
        self.settings()
        self.dests()
        self.srcs()
        if not any(src.search is not None for src in self.out.sources):
            for line, shown in self.ldap_lines:
                self.report.note(line, shown, "not translated: no src has an ldapusersearch")
        self.acls()
        self.unused_rewrites()
        return self.out


def translate(config, conf_path, report, today=None):
    return Translator(config, conf_path, report, today).run()
