"""The translated setup written into OUTDIR, all or nothing.

Everything is written into a fresh folder beside OUTDIR; only when the lists
were copied and the database compiled without a problem does that folder take
OUTDIR's place, in one exchange of names where the system has it. A refused
import leaves OUTDIR as it was.
"""

import ctypes
import os
import re
import shutil
import stat
import subprocess
import tempfile

from . import lists
from .translate import ADDRESS_CODE, UNLISTED_CODE

# Where the package's block page service listens (zype-blockpage.service).
BLOCKPAGE_SERVICE = "http://127.0.0.1:8081"

# What an import writes into OUTDIR: an earlier import's folder may be
# replaced, any other folder is not the import's to replace.
WRITTEN = {"ratings.db", "ratings.db.old", "categories.map", "lists", "policies", "users",
           "policies.conf", "block-page.txt", "squid.conf", "IMPORT.txt", "directory.secret"}
RENAME_EXCHANGE = 2
AT_FDCWD = -100


def check_outdir(final, report):
    """Problems with OUTDIR itself, before anything is written."""
    if re.search(r"\s", final):
        report.problem(0, "OUTDIR %r holds a blank: Squid splits a helper's command line at "
                       "blanks" % final)
    elif os.path.islink(final):
        report.problem(0, "OUTDIR %s is a link; name the folder itself" % final)
    elif os.path.exists(final):
        if not os.path.isdir(final):
            report.problem(0, "OUTDIR %s exists and is not a folder" % final)
            return
        foreign = sorted(n for n in os.listdir(final)
                         if n not in WRITTEN and not re.fullmatch(r"ratings-\d+\.db(\.old)?", n))
        if foreign:
            report.problem(0, "OUTDIR %s holds %s, which an import does not write; name an "
                           "empty folder or one an earlier import wrote" %
                           (final, ", ".join(foreign[:5])))


def exchange(a, b):
    """Swaps two names in one step (Linux renameat2); False where the system
    cannot."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        call = libc.renameat2
    except (OSError, AttributeError):
        return False
    call.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                     ctypes.c_uint]
    return call(AT_FDCWD, os.fsencode(a), AT_FDCWD, os.fsencode(b), RENAME_EXCHANGE) == 0


class Writer:
    def __init__(self, translation, conf_path, final, ratings, report):
        self.t = translation
        self.conf_path = conf_path
        self.final = final
        self.ratings = ratings
        self.report = report
        self.copies = {}
        self.databases = {}  # pass order: its own database, where names lost categories
        self.summary = ""
        self.tmp = None

    # -- files inside the fresh folder ---------------------------------------
    def local(self, *parts):
        """A path inside the fresh folder; names are checked before, this is
        the last guard."""
        path = os.path.join(self.tmp, *parts)
        if os.path.commonpath([self.tmp, os.path.normpath(path)]) != self.tmp:
            raise ValueError("%s leaves the output folder" % path)
        return path

    def final_path(self, *parts):
        return os.path.join(self.final, *parts)

    def create(self, path, append=False):
        flags = os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC
        flags |= os.O_APPEND if append else os.O_EXCL
        return open(os.open(path, flags, 0o666), "w", encoding="utf-8")

    def write(self, path, text):
        with self.create(path) as f:
            f.write(text)

    # -- category folders ----------------------------------------------------
    def copy_list(self, source, target, line, key):
        construct = "%s %s" % (key, source)
        dotted = []
        append = os.path.exists(target)
        if append:
            self.report.note(line, construct, "a second %s of the dest: its lines follow the "
                             "first one's in %s" % (key, target.replace(self.tmp, self.final)))
        else:
            self.copies[target] = (source, line, key)
        try:
            with self.create(target, append) as f:
                for number, entry in enumerate(lists.lines(source), 1):
                    if key == "expressionlist":
                        # One expression a line, as given; comments and blank
                        # lines are dropped.
                        if entry.strip() and not entry.lstrip().startswith("#"):
                            f.write(entry + "\n")
                        continue
                    if key == "domainlist" and entry.strip().startswith("."):
                        # A comment in place of a line left out keeps the line
                        # numbers.
                        dotted.append(number)
                        f.write("# " + entry + "\n")
                    else:
                        f.write(entry + "\n")
        except lists.ListError as e:
            self.report.problem(line, "%s: %s" % (construct, e))
            return
        if dotted:
            self.report.note(line, construct,
                             "entries that start with a dot: %d (first on line %d); squidGuard "
                             "matches nothing with them, so they are left out" %
                             (len(dotted), dotted[0]))

    def write_lists(self):
        folder = self.local("lists")
        os.mkdir(folder)
        mapping = []
        for dest in self.t.dests:
            os.mkdir(self.local("lists", dest.name))
            mapping.append((dest.name, dest.code))
            for kind in ("domains", "urls", "expressions"):
                for source, line, key in dest.lists[kind]:
                    self.copy_list(source, self.local("lists", dest.name, kind), line, key)
        # categories.map, its lines in the order that the database keeps the
        # first four categories of a name in: the dests that some pass list
        # blocks first (a dest left out of a name then only ever passed it,
        # so leaving it out can only block more), then those that stand
        # earliest in the pass lists.
        rank = {}
        for order in self.t.orders:
            for position, code in enumerate(order):
                rank[code] = min(rank.get(code, position), position)
        mapping.sort(key=lambda m: (m[1] not in self.t.blocking, rank.get(m[1], 1000), m[1]))
        text = "\n".join(["# folder = category code, one folder per squidGuard dest"] +
                         ["%s = %02X" % m for m in mapping]) + "\n"
        self.mapping = mapping
        self.write(self.local("lists", "categories.map"), text)
        self.write(self.local("categories.map"), text)

    # -- the database ----------------------------------------------------------
    def reads_expressions(self):
        """Whether zype-ratings compiles expressions files: one that does
        refuses an expression that is no regular expression."""
        probe = self.local(".probe")
        os.makedirs(os.path.join(probe, "x"))
        self.write(os.path.join(probe, "categories.map"), "x = 01\n")
        self.write(os.path.join(probe, "x", "domains"), "probe.example\n")
        self.write(os.path.join(probe, "x", "expressions"), "(\n")
        run = subprocess.run([self.ratings, "compile", probe, os.path.join(probe, "db")],
                             capture_output=True, text=True)
        shutil.rmtree(probe)
        told = (run.stderr + run.stdout).replace(probe, "")
        return run.returncode != 0 or "expression" in told

    def compile(self):
        expressions = [(d, line) for d in self.t.dests for _, line, _ in d.lists["expressions"]]
        if expressions and not self.reads_expressions():
            for dest, line in expressions:
                self.report.problem(line, "expressionlist of dest %s: %s does not compile "
                                    "expressions files, so they would be lost" %
                                    (dest.name, self.ratings))
            return
        run = subprocess.run([self.ratings, "compile", self.local("lists"),
                              self.local("ratings.db")], capture_output=True, text=True)
        stderr = run.stderr.replace(self.tmp, self.final)
        if run.returncode != 0:
            self.report.problem(0, "zype-ratings compile failed: " + stderr.strip())
            return
        many = re.search(r"(\d+) names in more than four categories", run.stdout)
        if many and many.group(1) != "0":
            self.report.note(0, "lists", "%s names are in more than four dests; a database "
                             "keeps four categories of a name, so each pass order has a "
                             "database of its own (ratings-N.db), which keeps the four that "
                             "stand first in that order" % many.group(1))
            self.compile_per_order()
        # "FILE:LINE: what: ..." of the copies, told of the lists they came from.
        per_list = {}
        for message in (l for l in stderr.splitlines() if l.strip()):
            target, _, rest = message.partition(":")
            per_list.setdefault(target, []).append(rest)
        copies = {t.replace(self.tmp, self.final): c for t, c in self.copies.items()}
        for target, messages in per_list.items():
            source, line, key = copies.get(target, (target, 0, "list"))
            self.report.note(line, "%s %s" % (key, source),
                             "lines that are neither a domain nor a URL, left out: %d, the "
                             "first %s:%s" % (len(messages), source, messages[0]))
        self.summary = run.stdout.strip().replace(self.tmp, self.final)

    def compile_per_order(self):
        """One database per pass order: its map puts that order's dests
        first, so the four categories it keeps of a name are the first four
        in the order, the one that decides among them."""
        orders = []
        for policy in self.t.policies:
            order = tuple(policy["rule"]["order"])
            if order and order not in orders:
                orders.append(order)
        for number, order in enumerate(orders, 1):
            first = [m for code in order for m in self.mapping if m[1] == code]
            mapping = first + [m for m in self.mapping if m not in first]
            map_path = self.local("lists", "categories-%d.map" % number)
            self.write(map_path, "# folder = category code, the pass order %s first\n"
                       % ", ".join("%02X" % c for c in order) +
                       "".join("%s = %02X\n" % m for m in mapping))
            name = "ratings-%d.db" % number
            run = subprocess.run([self.ratings, "compile", "--map", map_path,
                                  self.local("lists"), self.local(name)],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                self.report.problem(0, "zype-ratings compile failed: " +
                                    run.stderr.replace(self.tmp, self.final).strip())
                return
            self.databases[order] = self.final_path(name)

    # -- policies, users, block page, Squid ------------------------------------
    def write_users(self):
        os.mkdir(self.local("users"))
        self.users_files = {}
        for src in self.t.sources:
            if src.users is not None:
                self.write(self.local("users", src.name + ".users"),
                           "".join(u + "\n" for u in src.users))
                self.users_files[src.name] = self.final_path("users", src.name + ".users")

    def write_policies(self):
        os.mkdir(self.local("policies"))
        db = self.final_path("ratings.db")
        names = {d.code: d.name for d in self.t.dests}
        names[UNLISTED_CODE] = "none"
        names[ADDRESS_CODE] = "in-addr"
        out = ["# Policies imported from %s by zype-import-squidguard: the first whose"
               % re.sub(r"[\x00-\x1f\x7f]", "?", self.conf_path),
               "# conditions all hold decides (squidGuard's src order, then its acl's time).", ""]
        out += self.directory_sections()
        for policy in self.t.policies:
            rule = policy["rule"]
            control = self.final_path("policies", policy["name"] + ".ini")
            config = self.final_path("policies", policy["name"] + ".conf")
            if len(control.encode()) > 255:
                self.report.problem(0, "%s: longer than a configuration names its control "
                                    "file (255 bytes); choose a shorter OUTDIR" % control)
                return
            database = self.databases.get(tuple(rule["order"]), db)
            control_text = ["; The rating library's control file of policy %s." % policy["name"],
                            "[Engine]", "Database=%s" % database, "", "[Order]",
                            "Categories = %s" % ", ".join("%02X" % c for c in rule["order"]),
                            "Addresses = %02X" % ADDRESS_CODE, "", "[Default]",
                            "Categories = %s" % ("" if rule["unlisted_passes"] else
                                                 "%02X" % UNLISTED_CODE)]
            self.write(self.local("policies", policy["name"] + ".ini"),
                       "\n".join(control_text) + "\n")
            blocked = list(rule["blocked"])
            if not rule["unlisted_passes"]:
                blocked.append(UNLISTED_CODE)
            passed = [c for c in sorted(names) if c not in blocked]
            text = "# Policy %s, imported from squidGuard.\n[main]\n" % policy["name"]
            # dwErrMode: a URL whose rating fails is blocked.
            text += ("dwMode = 0\ndwErrMode = 1\ndwEnableServerLookup = 1\n"
                     "dwEnableCategoryChk = 1\n")
            text += "szBlockCategoryGroups = %s\n" % ("01" if blocked else "")
            text += "szZyufeInitArg1 = %s\n\n[categories]\n" % control
            text += "".join("%02X = %s\n" % (code, names[code]) for code in sorted(names))
            text += "\n[groups]\n"
            if blocked:
                text += "01 = blocked | %s\n" % ",".join("%02X" % c for c in blocked)
            if passed:
                text += "02 = passed | %s\n" % ",".join("%02X" % c for c in passed)
            text += "\n[groupvalues]\n1 = 01\n" if blocked else ""
            self.write(self.local("policies", policy["name"] + ".conf"), text)
            out.append("[policy %s]" % policy["name"])
            out.append("config = %s" % config)
            src = policy["src"]
            if src and src.networks:
                out.append("sources = %s" % ", ".join(src.networks))
            if src and src.users is not None:
                out.append("users-file = %s" % self.users_files[src.name])
            if src and src.search is not None:
                out.append("directory = %s" % src.name)
                out.append("directory-found = yes")
            if policy["time"]:
                out.append("time = %s" % policy["time"])
            if rule.get("rewrite"):
                out.append("# rew %s, in its order" % rule["rewrite"])
                for line in self.t.rewrites[rule["rewrite"]]:
                    out.append("rewrite = %s" % line)
            out.append("")
        self.write(self.local("policies.conf"), "\n".join(out))

    def directory_sections(self):
        """A [directory NAME] per src with an ldapusersearch, with squidGuard's
        bind settings; the password goes to an owner-only file."""
        searching = [src for src in self.t.sources if src.search is not None]
        if not searching:
            return []
        settings = self.t.directory
        bind_dn, password = settings.get("bind-dn"), settings.get("password")
        if (bind_dn is None) != (password is None):
            self.report.problem(0, "ldapbinddn and ldapbindpass go together (zype-host binds "
                                "with both or as no one)")
            return []
        secret = None
        if password is not None:
            path = self.local("directory.secret")
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w",
                      encoding="utf-8") as out:
                out.write(password + "\n")
            secret = self.final_path("directory.secret")
        cache = settings.get("cache-seconds")
        if cache is None:
            self.report.note(0, "ldapcachetime", "not given: zype-host keeps a membership "
                             "300 s, a user not found 30 s")
        lines = []
        for src in searching:
            search = src.search
            lines += ["[directory %s]" % src.name, "uri = %s" % search.uri,
                      "base = %s" % search.base, "user-scope = %s" % search.scope,
                      "user-filter = %s" % search.filter,
                      # squidGuard looks the user up; zype-host need not ask for groups.
                      "group-search = no"]
            if secret is not None:
                lines += ["bind-dn = %s" % bind_dn, "bind-password-file = %s" % secret]
            if cache is not None:
                lines += ["cache-seconds = %d" % cache, "miss-seconds = %d" % cache]
            lines.append("")
        return lines

    def mapped_page(self, page, line):
        """A squidGuard redirect with its codes as zype-host's --block-page
        takes them (the notes say what differs)."""
        if re.match(r"^\d{3}:", page):
            self.report.note(line, "redirect " + page,
                             "the status code is dropped: the block page redirects with 302")
            page = page.split(":", 1)[1]
        if "%n" in page:
            self.report.note(line, "redirect %n",
                             "the client's name is not known to zype-host; left empty")
        if "%s" in page:
            self.report.note(line, "redirect %s",
                             "the policy's name: the src name, with -2, -3 for the "
                             "parts of an acl split by time, and default")
        if "%t" in page:
            self.report.note(line, "redirect %t",
                             "the blocked category's name: the dest, in-addr, or none")
        codes = {"%a": "%a", "%n": "", "%i": "%i", "%s": "%p", "%t": "%n", "%u": "%u"}
        return re.sub(r"%[anistu]", lambda m: codes[m.group(0)], page)

    def policy_pages(self):
        """Each policy's squidGuard redirect, (page, line): its acl's own, else
        the default acl's; None for a policy that blocks nothing."""
        pages = {}
        for policy in self.t.policies:
            rule = policy["rule"]
            page = rule.get("redirect") or self.t.default_redirect
            if page and (rule.get("blocked") or not rule.get("unlisted_passes", True)):
                pages[policy["name"]] = page
        return pages

    def block_page(self):
        t = self.t
        self.pages = {}
        if not t.redirects:
            self.report.note(0, "redirect", "no acl names a redirect; the block page is a "
                             "placeholder, edit block-page.txt and squid.conf")
            return "http://127.0.0.1/blocked?url=%u"
        pages = self.policy_pages()
        distinct = sorted({page for page, _ in pages.values()})
        if len(distinct) > 1:
            # One page per policy: zype-host sends every block to zype-blockpage,
            # which redirects each policy's to its own page.
            mapped = {}
            for name, (page, line) in sorted(pages.items()):
                if page not in mapped:
                    mapped[page] = self.mapped_page(page, line)
                self.pages[name] = mapped[page]
            self.report.note(pages[sorted(pages)[0]][1], "redirect",
                             "%d block pages, one per policy: zype-host sends blocks to "
                             "zype-blockpage, which redirects each policy's to its page "
                             "(block-pages.conf)" % len(distinct))
            return BLOCKPAGE_SERVICE + "/blocked?policy=%p&reason=%r&code=%c&category=%n" \
                "&url=%u&client=%a&user=%i"
        page, line = t.default_redirect or t.redirects[0]
        if distinct:
            page, line = pages[sorted(pages)[0]]
        return self.mapped_page(page, line)

    def write_block_page(self):
        page = self.block_page()
        # Squid splits a helper's command line at blanks and keeps quotes.
        if re.search(r"\s", page):
            self.report.problem(0, "the block page holds a blank: %s" % page)
        self.page = page
        self.write(self.local("block-page.txt"), page + "\n")
        if self.pages:
            for name, target in sorted(self.pages.items()):
                if re.search(r"\s", target):
                    self.report.problem(0, "the block page of policy %s holds a blank: %s"
                                        % (name, target))
            self.write(self.local("block-pages.conf"),
                       "# The block page of each policy, for zype-blockpage --redirects.\n" +
                       "".join("%s %s\n" % item for item in sorted(self.pages.items())))

    def write_squid(self):
        found = shutil.which("zype-host", path=os.path.dirname(os.path.abspath(self.ratings)))
        host = found or "/usr/bin/zype-host"
        policies = self.final_path("policies.conf")
        lines = [
            "# Lines for squid.conf, replacing squidGuard's url_rewrite_program.",
            "# Blocked requests are redirected to the block page:",
            "url_rewrite_program %s --policies %s --squid-rewrite --block-page %s"
            % (host, policies, self.page),
            "url_rewrite_children 5 concurrency=10",
            "# squidGuard's users are Squid's user names: keep the user in the",
            "# rewrite extras (Squid's default holds it).",
            "url_rewrite_extras \"%>a/%>A %un %>rm myip=%la myport=%lp\"",
        ]
        if self.pages:
            blockpage = shutil.which("zype-blockpage",
                                     path=os.path.dirname(os.path.abspath(self.ratings)))
            lines += [
                "# Each policy has its own block page: run the block page service with",
                "# ZYPE_BLOCKPAGE_OPTIONS=\"--redirects %s\" in /etc/default/zype-blockpage"
                % self.final_path("block-pages.conf"),
                "# (systemctl enable --now zype-blockpage), or by hand:",
                "#   %s --listen %s --redirects %s"
                % (blockpage or "/usr/bin/zype-blockpage", BLOCKPAGE_SERVICE[len("http://"):],
                   self.final_path("block-pages.conf")),
            ]
        lines += [
            "",
            "# HTTPS (CONNECT) is blocked with a 403 by the external ACL mode:",
            "# external_acl_type zype ttl=60 concurrency=10 %%SRC %%un %%URI %s --policies %s "
            "--squid-acl --format %%SRC,%%un,%%URI" % (host, policies),
            "# acl zype_blocked external zype",
            "# http_access deny CONNECT zype_blocked",
        ]
        self.write(self.local("squid.conf"), "\n".join(lines) + "\n")

    # -- all or nothing ----------------------------------------------------------
    def steps(self):
        for step in (self.write_lists, self.compile, self.write_users, self.write_policies,
                     self.write_block_page, self.write_squid):
            step()
            if self.report.problems:
                return False
        self.write(self.local("IMPORT.txt"), self.report.text())
        return True

    def commit(self):
        if os.path.lexists(self.final):
            if not exchange(self.tmp, self.final):
                aside = tempfile.mkdtemp(prefix="." + os.path.basename(self.final) + ".old-",
                                         dir=os.path.dirname(self.final))
                os.rmdir(aside)
                os.rename(self.final, aside)
                os.rename(self.tmp, self.final)
                self.tmp = aside
            shutil.rmtree(self.tmp)  # the earlier import's folder
        else:
            os.rename(self.tmp, self.final)
        self.tmp = None

    def run(self):
        """True when OUTDIR holds the new setup; False (problems reported)
        when it was left as it was."""
        parent = os.path.dirname(self.final)
        os.makedirs(parent, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="." + os.path.basename(self.final) + ".import-",
                                    dir=parent)
        try:
            # The new folder keeps the mode and group of the one it replaces
            # (the helper's user must still read it), else the umask's mode.
            if os.path.isdir(self.final):
                info = os.stat(self.final)
                os.chmod(self.tmp, stat.S_IMODE(info.st_mode))
                try:
                    os.chown(self.tmp, -1, info.st_gid)
                except OSError:
                    pass
            else:
                umask = os.umask(0)
                os.umask(umask)
                os.chmod(self.tmp, 0o777 & ~umask)
            if not self.steps():
                return False
            self.commit()
            return True
        finally:
            if self.tmp is not None:
                shutil.rmtree(self.tmp, ignore_errors=True)
