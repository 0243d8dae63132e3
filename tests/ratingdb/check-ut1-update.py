#!/usr/bin/env python3
"""check-ut1-update.py ZYPE_RATINGS ZYPE_HOST SCRIPTS: a generated tree in
UT1's layout (global_usage, split lists, expressions, aliases) compiled and
judged through zype-host, then `zype-ratings update` from an HTTP server of
this test on loopback: a good archive, one cut short, wrong checksums,
hostile members, one over the size limit. After every failed update the
database holds the same bytes as before."""
import hashlib
import http.server
import io
import os
import pty
import re
import subprocess
import sys
import tarfile
import tempfile
import threading

ratings, host, scripts = sys.argv[1:4]
work = tempfile.mkdtemp(prefix="zype-ut1-")
failures = []


def check(ok, what, detail=""):
    if not ok:
        failures.append("%s %s" % (what, detail))
        print("FAIL:", what, detail)


def run(*args, env=None):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=600, env=env)
    return result.returncode, result.stdout, result.stderr


# ---- a tree in UT1's layout, compiled: the map is made from its folders
subprocess.run([sys.executable, os.path.join(scripts, "make-ut1-tree.py"),
                os.path.join(work, "ut1"), "3000"], check=True)
tree = os.path.join(work, "ut1")
bl = os.path.join(tree, "blacklists")
# A second part of the adult list and a bad line, as UT1 splits big lists.
with open(os.path.join(bl, "adult", "domains.2"), "w") as f:
    f.write("split-part.example\nnot a domain\n")
with open(os.path.join(bl, "adult", "notes.txt"), "w") as f:
    f.write("x\n")
code, out, err = run(ratings, "compile", tree, os.path.join(work, "ut1.zrdb"))
check(code == 0, "compile of the UT1 tree", err)
check("category map made" in out and " 4 expressions" in out, "compile summary", out)
for line in ["blacklists/adult/domains.2:2: not a domain", "blacklists/ads: a link to a folder",
             "blacklists/README: not a category folder; skipped",
             "blacklists/adult/notes.txt: not a list"]:
    check(line in err, "report of a skipped file or line", line + " in " + err)
mapText = open(os.path.join(tree, "categories.map")).read()
check("# NAME FR: Adult (fr)" in mapText and "# default: white" in mapText,
      "global_usage in the made map", mapText[:300])
codes = dict(re.findall(r"^(\S+) = ([0-9A-F]{2})$", mapText, re.M))
adult, ads, bank = codes["adult"], codes["publicite"], codes["bank"]



def make_policy(name, database, order, items, extra=""):
    """A zype-host configuration rating from database with the pass order
    order (codes), blocking group 01 of items ("GROUP=CODE:NAME")."""
    control = os.path.join(work, name + ".ini")
    with open(control, "w") as f:
        f.write("[Engine]\nDatabase=%s\nSnapshots=%s\n%s[Order]\nCategories = %s\n" %
                (database, os.path.join(work, name + "-snap"), extra, ", ".join(order)))
    desc = os.path.join(work, name + ".desc")
    with open(desc, "w") as f:
        f.write(subprocess.run(["sh", os.path.join(scripts, "ratings-policy.sh"), control, "01"] +
                               items, capture_output=True, text=True, check=True).stdout)
    return desc


def judge(desc, cases):
    code, out, err = run(host, "--config", desc, *[u for u, _ in cases])
    lines = out.splitlines()
    check(code == 0 and len(lines) == len(cases), "zype-host", out + err)
    for (url, want), got in zip(cases, lines):
        check(got.startswith(want), "judged " + url, got)


# Judged through zype-host: bank (white) first, then adult and ads blocked.
desc = make_policy("ut1", os.path.join(work, "ut1.zrdb"), [bank, adult, ads],
                   ["01=%s:adult" % adult, "01=%s:publicite" % ads, "02=%s:bank" % bank])
firstAdult = open(os.path.join(bl, "adult", "domains")).readline().strip()
firstBank = open(os.path.join(bl, "bank", "domains")).readline().strip()
cases = [
    ("http://www.%s/" % firstAdult, "BLOCK category %s" % adult),
    ("http://split-part.example/", "BLOCK category %s" % adult),     # a split part
    ("http://free-sex4.example/page", "BLOCK category %s" % adult),  # an expression only
    ("http://x.example/nude-pics/1.jpg", "BLOCK category %s" % adult),
    ("http://ads3.example/", "BLOCK category %s" % ads),
    ("http://%s/banner/468x60" % firstBank, "PASS"),  # bank comes first: its domain decides
    ("http://plain.example/", "PASS"),
]
judge(desc, cases)

# A DNS zone holds names only: a database with expressions is refused whole.
zone = os.path.join(work, "ut1.zone")
code, out, err = run(ratings, "zone", os.path.join(work, "ut1.zrdb"), "rating.zype.test.", zone)
check(code == 1 and "a zone cannot carry" in err and not os.path.exists(zone),
      "zone of a database with expressions", "exit %d: %s" % (code, err))

# Shallalist's layout: categories one level deeper, under BL/.
shalla = os.path.join(work, "shalla")
subprocess.run([sys.executable, os.path.join(scripts, "make-ut1-tree.py"), shalla, "800",
                "--shallalist"], check=True)
code, out, err = run(ratings, "compile", shalla, os.path.join(work, "shalla.zrdb"))
check(code == 0 and " 4 expressions" in out and err == "", "compile of a Shallalist tree",
      out + err)
shallaCodes = dict(re.findall(r"^(\S+) = ([0-9A-F]{2})$",
                              open(os.path.join(shalla, "categories.map")).read(), re.M))
nested = shallaCodes.get("a/adult", "")
check(nested != "", "nested folder in the made map", str(shallaCodes)[:200])
firstNested = open(os.path.join(shalla, "BL", "a", "adult", "domains")).readline().strip()
judge(make_policy("shalla", os.path.join(work, "shalla.zrdb"), [nested],
                  ["01=%s:adult" % nested]),
      [("http://%s/" % firstNested, "BLOCK category %s" % nested),
       ("http://www.xxx2-site.example/", "BLOCK category %s" % nested),
       ("http://plain.example/", "PASS")])


# ---- updates from a server of this test
class Handler(http.server.BaseHTTPRequestHandler):
    files = {}   # path -> bytes
    cut = set()  # paths whose answer stops half way

    def do_GET(self):
        body = self.files.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2] if self.path in self.cut else body)
        if self.path in self.cut:
            self.close_connection = True

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d" % server.server_address[1]
env = dict(os.environ)
for name in ["http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"]:
    env.pop(name, None)
env["no_proxy"] = "127.0.0.1"


def archive(members=None):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as tar:
        tar.add(bl, arcname="blacklists")
        for info, content in members or []:
            tar.addfile(info, io.BytesIO(content) if content is not None else None)
    return data.getvalue()


def member(name, kind=tarfile.REGTYPE, link="", content=b"x\n"):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(content) if kind == tarfile.REGTYPE else 0
    return info, content if kind == tarfile.REGTYPE else None


db = os.path.join(work, "live.zrdb")
mapFile = os.path.join(work, "live.map")
# The database in force: from the folder itself.
code, out, err = run(ratings, "update", "--map", mapFile, tree, db, env=env)
check(code == 0, "update from a folder", err)

# A tree that brings its own map is compiled with it; none is made beside DB.
own = os.path.join(work, "own")
os.makedirs(os.path.join(own, "gambling"))
with open(os.path.join(own, "categories.map"), "w") as f:
    f.write("gambling = 4A\n")
with open(os.path.join(own, "gambling", "domains"), "w") as f:
    f.write("casino.example\n")
code, out, err = run(ratings, "update", own, os.path.join(work, "own.zrdb"), env=env)
check(code == 0 and "1 domains" in out and not os.path.exists(os.path.join(work, "own.map")),
      "update from a folder with its own map", out + err)

# A helper that runs through the updates, looking at the file at every rating.
liveDesc = make_policy("live", db, [adult], ["01=%s:adult" % adult], "DatabaseCheck=0\n")
helper = subprocess.Popen([host, "--config", liveDesc],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def ask(url):
    helper.stdin.write(url + "\n")
    helper.stdin.flush()
    return helper.stdout.readline().strip()


fresh = "http://fresh-entry.example/"
check(ask(fresh).startswith("PASS"), "the running helper before the update")
with open(os.path.join(bl, "adult", "domains.2"), "a") as f:
    f.write("fresh-entry.example\n")
good = archive()
Handler.files["/good.tar.gz"] = good
Handler.files["/good.tar.gz.sha256"] = (hashlib.sha256(good).hexdigest() + "  good.tar.gz\n").encode()
code, out, err = run(ratings, "update", "--map", mapFile, "--require-checksum",
                     base + "/good.tar.gz", db, env=env)
check(code == 0 and "updated from" in out, "update from a good archive", out + err)
check("downloaded" not in err and "compiled" not in err, "no progress without a terminal", err)
# On a terminal: the bytes downloaded and the categories compiled.
master, slave = pty.openpty()
shown = subprocess.run([ratings, "update", "--map", mapFile, base + "/good.tar.gz", db],
                       stdout=subprocess.DEVNULL, stderr=slave, env=env, timeout=600)
os.close(slave)
progress = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # the terminal's other side is closed
        break
    if not chunk:
        break
    progress += chunk
os.close(master)
check(shown.returncode == 0 and b"downloaded %d bytes" % len(good) in progress and
      b"compiled %d of %d categories" % (len(codes), len(codes)) in progress, "progress on a terminal", repr(progress[:600]))
# UT1's way: the digests of its archives in MD5SUM.LST beside them.
Handler.files["/ut1/blacklists.tar.gz"] = good
Handler.files["/ut1/MD5SUM.LST"] = ("%s  other.tar.gz\n%s  blacklists.tar.gz\n" % (
    "0" * 32, hashlib.md5(good).hexdigest())).encode()
code, out, err = run(ratings, "update", "--map", mapFile, "--require-checksum",
                     base + "/ut1/blacklists.tar.gz", db, env=env)
check(code == 0, "update checked against MD5SUM.LST", out + err)
Handler.files["/bad/blacklists.tar.gz"] = good
Handler.files["/bad/MD5SUM.LST"] = ("%s  blacklists.tar.gz\n" % ("1" * 32)).encode()
before = open(db, "rb").read()
check(ask(fresh).startswith("BLOCK category %s" % adult), "the running helper after the update")

hostile = {
    "dotdot": [member("../escaped")],
    "absolute": [member(os.path.join(work, "absolute-escape"))],
    "link-out": [member("blacklists/adult/outside", tarfile.SYMTYPE, "../../../../etc/passwd")],
    "link-absolute": [member("blacklists/evil", tarfile.SYMTYPE, "/etc")],
    "hardlink-out": [member("blacklists/hard", tarfile.LNKTYPE, "../../etc/passwd")],
    "device": [member("blacklists/zero", tarfile.CHRTYPE)],
    "fifo": [member("blacklists/fifo", tarfile.FIFOTYPE)],
}
failing = [  # what, path, body, checksums, options, a word of the reason
    ("cut short", "/cut.tar.gz", good, {"cut": True}, [], "remaining to read"),
    ("wrong sha256", "/wrong.tar.gz", good, {"sha256": "0" * 64}, [], "differs from the published"),
    ("wrong md5", "/wrongmd5.tar.gz", good, {"md5": "f" * 32}, [], "differs from the published"),
    ("wrong MD5SUM.LST", "/bad/blacklists.tar.gz", None, {}, [], "in http"),
    ("no checksum but required", "/plain.tar.gz", good, {}, ["--require-checksum"], "required"),
    ("missing archive", "/absent.tar.gz", None, {}, [], "not found"),
    ("over the limit", "/big.tar.gz", good, {}, ["--max-bytes", str(len(good) // 2)],
     "larger than the limit"),
    ("not an archive", "/junk.tar.gz", b"<html>not here</html>" * 100, {}, [], "not a tar archive"),
    ("cut archive", "/half.tar.gz", good[: len(good) // 2], {}, [], "damaged"),
] + [("hostile " + k, "/%s.tar.gz" % k, archive(v), {}, [], "member") for k, v in hostile.items()]
for what, path, body, extra, options, reason in failing:
    if body is not None:
        Handler.files[path] = body
    if extra.get("cut"):
        Handler.cut.add(path)
    for kind in ["sha256", "md5"]:
        if kind in extra:
            Handler.files[path + "." + kind] = (extra[kind] + "\n").encode()
    code, out, err = run(ratings, "update", "--map", mapFile, *options, base + path, db, env=env)
    check(code == 1 and "the database is unchanged" in err and reason in err, "update, " + what,
          "exit %d: %s" % (code, err.strip()))
    check(open(db, "rb").read() == before, "database bytes after a failed update: " + what)
check(not os.path.exists(os.path.join(work, "escaped")) and
      not os.path.exists(os.path.join(work, "absolute-escape")), "nothing written outside")
check(not [n for n in os.listdir(work) if n.startswith("live.zrdb.")], "no temporary left",
      str(os.listdir(work)))
check(ask(fresh).startswith("BLOCK category %s" % adult),
      "the running helper serves the update, and no failed one after it")
helper.stdin.close()
check(helper.wait(timeout=60) == 0, "the running helper's exit")
server.shutdown()

if failures:
    print("work folder kept:", work)
    sys.exit(1)
subprocess.run(["rm", "-rf", work])
print("UT1 trees and updates OK")
