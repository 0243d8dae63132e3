#!/usr/bin/env python3
"""The decisions of the real squidGuard against those of its import.

compare-squidguard.py BUILD_DIR WORK_DIR DOMAINS REQUESTS

Generates category folders shaped like public blacklists (DOMAINS domains in
all, a long whitelist among them, names in several categories, URL lists),
several squidGuard configurations that use every construct the importer
translates (and some it reports), and a corpus of REQUESTS requests (URL,
client, user, time). Each configuration runs through the real squidGuard
(squidGuard -C all, then its redirector protocol on standard input) and, once
imported by zype-import-squidguard, through zype-host in the shell as the
given client and user at the given time. squidGuard judges at the current time
only, so the time blocks are written around the moment the script runs.
Prints every decision that differs, classified, and the figures of both sides.
Exit status 1 when fewer than 99.9% of the decisions are equal or a difference
falls into no class that IMPORT.txt or the README names.
"""

import datetime
import os
import random
import re
import shutil
import subprocess
import sys
import time

LETTERS = "smtwhfa"  # squidGuard's days, Sunday first
TLDS = ["com"] * 6 + ["net"] * 2 + ["org", "de", "ru", "info", "io", "co.uk", "xxx", "fr"]
SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "ta", "vi", "xo", "ze", "bet", "cam", "sex", "win",
             "pix", "hub", "max", "net", "top", "pro", "ad", "click", "shop", "news", "play"]

# Categories: folder name and its share of the domains. "white" is the long
# whitelist, "local-white" and "local-black" are an administrator's own lists.
CATEGORIES = [("white", 0.40), ("porn", 0.25), ("gambling", 0.08), ("ads", 0.10),
              ("malware", 0.06), ("social", 0.04), ("news", 0.04), ("local-white", 0.02),
              ("local-black", 0.01)]


def name(rng):
    label = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
    if rng.random() < 0.3:
        label += str(rng.randint(1, 999))
    if rng.random() < 0.1:
        label += "-" + rng.choice(SYLLABLES)
    return label + "." + rng.choice(TLDS)


def path(rng, depth=None):
    depth = rng.randint(0, 3) if depth is None else depth
    return "/" + "/".join(rng.choice(SYLLABLES) + str(rng.randint(0, 99)) for _ in range(depth))


def generate_lists(db, total, rng):
    """The category folders; returns {category: (domains, urls)}."""
    lists = {}
    pool = []
    for category, share in CATEGORIES:
        count = max(20, int(total * share))
        domains = set()
        kept = []
        while len(kept) < count:
            fresh = []
            while len(domains) < count + count // 20 + len(kept):
                host = name(rng)
                if rng.random() < 0.08:
                    host = rng.choice(["img", "cdn", "m", "www", "shop", "static"]) + "." + host
                if host not in domains:
                    domains.add(host)
                    fresh.append(host)
            # Cleaned lists, as sgclean leaves them: a name under a listed
            # domain of the same category is rare (squidGuard misses the
            # domain when its list holds one, see host/import/README.md).
            kept += [d for d in fresh if rng.random() < 0.002 or not any(
                ".".join(d.split(".")[i:]) in domains for i in range(1, d.count(".")))]
        domains = kept[:count]
        # Names in two categories, as public lists have them; the local lists
        # mostly repeat names of the others (that is what they are for).
        if pool:
            share_other = 0.5 if category.startswith("local") else 0.03
            domains[: int(count * share_other)] = rng.sample(pool, min(len(pool),
                                                                       int(count * share_other)))
        urls = set()
        for _ in range(max(5, count // 10)):
            host = rng.choice(domains) if rng.random() < 0.2 else name(rng)
            if rng.random() < 0.1:
                host = "www." + host
            urls.add(host + path(rng, rng.randint(1, 3)))
        folder = os.path.join(db, category)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "domains"), "w") as f:
            f.write("\n".join(domains) + "\n")
        with open(os.path.join(folder, "urls"), "w") as f:
            f.write("\n".join(sorted(urls)) + "\n")
        lists[category] = (domains, sorted(urls))
        pool += domains[int(count * 0.5):]
    with open(os.path.join(db, "porn", "expressions"), "w") as f:
        f.write("(^|[-./])xxx-?cams?[-./]\n/banner[0-9]+\\.gif\n")
    return lists


def clock(minutes):
    minutes = max(0, min(24 * 60, minutes))
    return "%02d:%02d" % (minutes // 60, minutes % 60)


def configurations(work, now, expressions):
    """Three squidGuard configurations; their time blocks hold now or not.
    expressions: whether porn has its expressionlist."""
    minute = now.hour * 60 + now.minute
    today = LETTERS[(now.weekday() + 1) % 7]
    tomorrow = LETTERS[(now.weekday() + 2) % 7]
    # Windows at least 20 minutes from now at either end (a window that
    # would start before midnight starts at 00:00).
    holds = "%s %s-%s" % (today, clock(minute - 90), clock(minute + 90))
    later = minute + 120 if minute < 20 * 60 else minute - 240
    held_not = "%s %s-%s" % (today, clock(later), clock(later + 60))
    db = os.path.join(work, "db")
    common = """dbhome %(db)s
logdir %(log)s

time school {
    weekly %(holds)s
    weekly %(tomorrow)s 08:00 - 16:00
}
time evening {
    weekly %(held_not)s
    date 2020.01.01 10:00-11:00
}
time weekend {
    weekly %(tomorrow)s 00:00-24:00
}
""" % {"db": db, "log": os.path.join(work, "log"), "holds": holds, "held_not": held_not,
       "tomorrow": tomorrow}
    dests = "".join("""dest %s {
    domainlist %s/domains
    urllist %s/urls
%s}
""" % (c, c, c, "    expressionlist porn/expressions\n" if c == "porn" and expressions else "")
                    for c, _ in CATEGORIES)
    redirect = "http://block.example/?a=%a&n=%n&i=%i&s=%s&t=%t&u=%u"
    # Sources that hold an address and a user condition in one block, on one
    # line and on several: both must hold.
    school = common + """
src boss { ip 10.7.0.5 10.7.1.0/24 user anna dora }
src lab {
    ip 10.7.2.0/24
    userlist %(work)s/pupils.users
}
src staff {
    ip 10.1.0.0/16 10.9.0.1
}
src pupils {
    userlist %(work)s/pupils.users
}
src guests {
    ip 10.3.0.10-10.3.0.200
    iplist %(work)s/guests.ips
}
src teachers {
    user anna bert
    within school
}
src night {
    user carl
    within evening
}
""" % {"work": work} + dests + """
acl {
    boss {
        pass !porn !gambling !ads none
    }
    lab {
        pass white !social !porn all
    }
    staff {
        pass local-white !local-black !malware all
    }
    pupils within school {
        pass local-white white !porn !gambling !in-addr !social all
    } else {
        pass white !porn all
    }
    guests outside weekend {
        pass !porn !ads !in-addr !malware all
    }
    teachers {
        pass !porn !malware all
    }
    night {
        pass none
    }
    default {
        pass local-white white !local-black !porn !gambling !malware !ads none
        redirect %(redirect)s
        log blocked.log
    }
}
""" % {"redirect": redirect}
    open_ = common + dests + """
acl {
    default {
        pass local-white !local-black !porn !gambling !malware !in-addr all
        redirect 302:%(redirect)s
    }
}
""" % {"redirect": redirect}
    timed = common + """
src net {
    ip 10.0.0.0/8
    within evening
}
src office {
    ip 10.1.0.0/16 10.2.0.0/16
}
src rest {
    ip 0.0.0.0/0
}
""" + dests + """
acl {
    office outside school {
        pass none
    } else {
        pass white !porn !gambling !social all
        redirect %(redirect)s
    }
    rest within weekend {
        pass none
    }
    default within school {
        pass !porn !malware all
        redirect %(redirect)s
    } else {
        pass none
    }
}
""" % {"redirect": redirect}
    return {"school": school, "open": open_, "timed": timed}


def corpus(lists, count, rng):
    """(url, client, user) requests; disguised URLs as rare as in traffic."""
    pupils = ["pupil%03d" % i for i in range(60)]
    clients = (["10.1.%d.%d" % (rng.randint(0, 255), rng.randint(1, 254)) for _ in range(6)] +
               ["10.2.0.%d" % rng.randint(1, 254) for _ in range(4)] +
               ["10.3.0.%d" % i for i in (9, 10, 77, 200, 201)] + ["10.4.0.5", "10.4.0.6"] +
               ["192.168.5.%d" % rng.randint(1, 254) for _ in range(4)] + ["10.9.0.1"])
    users = ["-"] * 6 + pupils[:8] + ["anna", "bert", "carl", "dora"]
    who = [(rng.choice(clients), rng.choice(users)) for _ in range(48)]
    # The clients of the sources with an address and a user condition, with
    # their users and others.
    who += [(c, u) for c in ("10.7.0.5", "10.7.1.9", "10.7.2.3")
            for u in ("-", "anna", "dora", "bert", pupils[3])]
    categories = [c for c, _ in CATEGORIES]
    requests = []
    # Disguised URLs one in 2,000 and expression hits one in 5,000 (at least one each).
    disguised = set(rng.sample(range(count), max(1, count // 2000)))
    expression = set(rng.sample(range(count), max(1, count // 5000)))
    for index in range(count):
        r = rng.random()
        category = rng.choice(categories)
        domains, urls = lists[category]
        scheme = "https" if rng.random() < 0.3 else "http"
        if r < 0.22:
            url = "%s://%s%s" % (scheme, rng.choice(domains), path(rng))
        elif r < 0.37:
            url = "%s://%s.%s%s" % (scheme, rng.choice(["www", "a", "img", "x1"]),
                                    rng.choice(domains), path(rng))
        elif r < 0.45:
            entry = rng.choice(urls)
            url = "http://%s%s" % (entry, rng.choice(["", "/", "/more.html", "x", "?q=1"]))
        elif r < 0.47:
            entry = rng.choice(urls)
            url = "http://%s" % entry[:-1]
        elif r < 0.52:
            url = "http://%d.%d.%d.%d%s" % (rng.randint(1, 223), rng.randint(0, 255),
                                            rng.randint(0, 255), rng.randint(1, 254), path(rng))
        else:
            url = "%s://%s%s" % (scheme, name(rng), path(rng))
        if index in disguised:
            # A disguised spelling: user information, a trailing dot, an escape.
            host_start = url.index("//") + 2
            trick = rng.choice(["user", "dot", "escape"])
            if trick == "user":
                url = url[:host_start] + "me@" + url[host_start:]
            elif trick == "dot":
                end = url.find("/", host_start)
                end = len(url) if end < 0 else end
                url = url[:end] + "." + url[end:]
            else:
                url = url[:host_start] + url[host_start:].replace("a", "%61", 1)
        if index in expression:
            url = url.rstrip("/") + "/banner%d.gif" % rng.randint(1, 99)  # an expression's
        if rng.random() < 0.01:
            url = url.replace("://", "://WWW.", 1) if rng.random() < 0.5 else url.upper()
        client, user = rng.choice(who)
        requests.append((url, client, user))
    return requests, pupils


def run_squidguard(conf, requests, work):
    """squidGuard's decisions (blocked, target) and its lookups/s."""
    lines = "".join("%s %s/- %s GET\n" % (u, c, us) for u, c, us in requests)
    start = time.monotonic()
    run = subprocess.run(["squidGuard", "-d", "-c", conf], input=lines, capture_output=True,
                         text=True)
    seconds = time.monotonic() - start
    if "emergency" in run.stderr.lower():
        sys.exit("squidGuard went into emergency mode:\n" + run.stderr[-2000:])
    out = run.stdout.splitlines()
    if len(out) != len(requests):
        sys.exit("squidGuard answered %d of %d requests:\n%s" % (len(out), len(requests),
                                                                  run.stderr[-2000:]))
    decisions = []
    for line in out:
        m = re.search(r"[?&]t=([^&]*)", line)
        decisions.append((line.startswith("OK"), m.group(1) if m else ""))
    return decisions, len(requests) / seconds


def run_zype(host, policies, requests, at):
    """zype-host's decisions in the shell, one run per client and user."""
    groups = {}
    for index, (url, client, user) in enumerate(requests):
        groups.setdefault((client, user), []).append(index)
    decisions = [None] * len(requests)
    for (client, user), indexes in groups.items():
        run = subprocess.run([host, "--policies", policies, "--client", client, "--user", user,
                              "--at", at], input="".join(requests[i][0] + "\n" for i in indexes),
                             capture_output=True, text=True)
        out = run.stdout.splitlines()
        if len(out) != len(indexes):
            sys.exit("zype-host answered %d of %d URLs: %s" % (len(out), len(indexes),
                                                                run.stderr[-2000:]))
        for i, line in zip(indexes, out):
            m = re.match(r"(BLOCK|PASS) policy [^:]*: (?:category [0-9A-F]{2} ([^,]*),)?", line)
            decisions[i] = (line.startswith("BLOCK"), m.group(2) or "" if m else "")
    return decisions


def run_zype_squid(host, policies, requests):
    """zype-host as Squid's url_rewrite helper on the same lines: lookups/s."""
    lines = "".join("%s %s/- %s GET myip=127.0.0.1 myport=3128\n" % r for r in requests)
    start = time.monotonic()
    run = subprocess.run([host, "--policies", policies, "--squid-rewrite", "--block-page",
                          "http://block.example/?t=%n"], input=lines, capture_output=True,
                         text=True)
    seconds = time.monotonic() - start
    answers = run.stdout.splitlines()
    return len(requests) / seconds, answers


def redundant_parents(lists):
    """The listed domains of each category under which the same category lists
    a subdomain too (what squidGuard's sgclean removes)."""
    out = set()
    for domains, _ in lists.values():
        listed = set(domains)
        for entry in domains:
            labels = entry.split(".")
            for i in range(1, len(labels) - 1):
                if ".".join(labels[i:]) in listed:
                    out.add(".".join(labels[i:]))
    return out


def crowded_names(lists):
    """The domains listed in more than four categories."""
    counts = {}
    for domains, _ in lists.values():
        for entry in domains:
            counts[entry] = counts.get(entry, 0) + 1
    return {d for d, n in counts.items() if n > 4}


def classify(url, redundant, crowded):
    """The class of a difference, named in IMPORT.txt or host/import/README.md."""
    host = re.sub(r"^[a-z]+://", "", url, flags=re.I).split("/")[0]
    if "@" in host or host.endswith(".") or "%" in url:
        return "disguised URL"
    labels = host.lower().split(":")[0].split(".")
    if any(".".join(labels[i:]) in redundant for i in range(len(labels))):
        return "redundant list entries"
    if any(".".join(labels[i:]) in crowded for i in range(len(labels))):
        return "name in more than four categories"
    return None


def size_of(paths):
    return sum(os.path.getsize(p) for p in paths if os.path.exists(p))


def main():
    build, work, domains, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    # squidGuard and the import read relative list names from dbhome.
    work = os.path.abspath(work)
    bin_dir = os.path.join(os.path.abspath(build), "bin")
    host = os.path.join(bin_dir, "zype-host")
    importer = os.path.join(bin_dir, "zype-import-squidguard")
    rng = random.Random(20261225)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "log"))
    db = os.path.join(work, "db")
    t0 = time.monotonic()
    lists = generate_lists(db, domains, rng)
    listed = sum(len(d) for d, _ in lists.values())
    print("lists: %d domains, %d URL entries in %d categories (%.1f s)" %
          (listed, sum(len(u) for _, u in lists.values()), len(lists), time.monotonic() - t0))
    requests, pupils = corpus(lists, count, rng)
    with open(os.path.join(work, "pupils.users"), "w") as f:
        f.write("\n".join(pupils) + "\n")
    with open(os.path.join(work, "guests.ips"), "w") as f:
        f.write("10.4.0.5\n10.4.0.0/30\n")

    redundant = redundant_parents(lists)
    crowded = crowded_names(lists)
    now = datetime.datetime.now()
    at = now.strftime("%Y-%m-%d %H:%M")
    # The import refuses an expression list that its zype-ratings would not
    # compile; with such a build both sides go without it.
    reads = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                         "tests", "import", "reads-expressions.sh"),
                            os.path.join(bin_dir, "zype-ratings")]).returncode == 0
    if not reads:
        print("SKIP: expression lists: %s compile does not read expressions files; both sides "
              "are compared without them" % os.path.join(bin_dir, "zype-ratings"))
    confs = configurations(work, now, reads)
    total = equal = 0
    unexplained = []
    classes = {}
    figures = []
    built = False
    for conf_name, text in confs.items():
        conf = os.path.join(work, conf_name + ".conf")
        with open(conf, "w") as f:
            f.write(text)
        sg_build = 0.0
        if not built:
            start = time.monotonic()
            run = subprocess.run(["squidGuard", "-d", "-c", conf, "-C", "all"],
                                 capture_output=True, text=True)
            sg_build = time.monotonic() - start
            if run.returncode != 0 or "emergency" in run.stderr.lower():
                sys.exit("squidGuard -C all failed:\n" + run.stderr[-2000:])
            built = True
        out = os.path.join(work, "import-" + conf_name)
        start = time.monotonic()
        run = subprocess.run([importer, conf, out], capture_output=True, text=True)
        import_time = time.monotonic() - start
        if run.returncode != 0:
            sys.exit("import of %s failed: %s" % (conf_name, run.stderr))
        policies = os.path.join(out, "policies.conf")
        sg, sg_rate = run_squidguard(conf, requests, work)
        zy = run_zype(host, policies, requests, at)
        zy_rate, answers = run_zype_squid(host, policies, requests)
        squid_blocks = sum(1 for a in answers if " OK status=302" in " " + a)
        if squid_blocks != sum(1 for b, _ in zy if b):
            print("%s: zype-host as a Squid helper blocks %d, in the shell %d" %
                  (conf_name, squid_blocks, sum(1 for b, _ in zy if b)))
        same = 0
        for (url, client, user), s, z in zip(requests, sg, zy):
            if s[0] == z[0]:
                same += 1
                continue
            cls = classify(url, redundant, crowded)
            classes[cls] = classes.get(cls, 0) + 1
            line = "%s: %-13s %-6s squidGuard %s (%s), zype %s (%s) %s" % (
                conf_name, client, user, "BLOCK" if s[0] else "PASS", s[1] or "-",
                "BLOCK" if z[0] else "PASS", z[1] or "-", url)
            print("  [%s] %s" % (cls or "UNEXPLAINED", line))
            if cls is None:
                unexplained.append(line)
        blocked = sum(1 for b, _ in sg if b)
        print("%s: %d of %d decisions equal (%.3f%%), squidGuard blocks %d" %
              (conf_name, same, len(requests), 100.0 * same / len(requests), blocked))
        total += len(requests)
        equal += same
        sg_dbs = [os.path.join(db, c, f) for c, _ in CATEGORIES for f in ("domains.db", "urls.db")]
        figures.append((conf_name, import_time, os.path.getsize(os.path.join(out, "ratings.db")),
                        zy_rate, sg_build, size_of(sg_dbs), sg_rate))
    print()
    print("%-8s | %-31s | %-31s" % ("", "zype (import, ratings.db, URLs/s)",
                                    "squidGuard (-C all, .db files, URLs/s)"))
    for name_, it, size, zr, sb, ss, sr in figures:
        print("%-8s | %6.1f s %9.1f MB %9.0f/s | %6s %9.1f MB %9.0f/s" % (
            name_, it, size / 1e6, zr, ("%.1f s" % sb) if sb else "(once)", ss / 1e6, sr))
    print()
    print("differences by class: %s" % (", ".join("%s %d" % (k or "UNEXPLAINED", v)
                                                   for k, v in sorted(classes.items(),
                                                                      key=lambda i: str(i[0])))
                                         or "none"))
    share = 100.0 * equal / total
    print("equal: %d of %d (%.3f%%)" % (equal, total, share))
    if share < 99.9 or unexplained:
        print("FAIL: %s" % ("below 99.9%" if share < 99.9 else
                            "%d differences in no named class" % len(unexplained)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
