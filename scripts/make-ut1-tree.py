#!/usr/bin/env python3
"""make-ut1-tree.py DIR DOMAINS [--shallalist]: writes a category tree shaped
like UT1's published archive under DIR/blacklists: 65 categories, the adult
category with 81% of the lines split in parts of at most 1,000,000 lines
(domains, domains.2, ...), URL lists in a few categories, expressions in two,
UT1's aliases (links to another category) and a global_usage with names in
several languages, black or white defaults and descriptions. With
--shallalist the categories lie two deep under DIR/BL instead. The same
arguments give the same tree."""
import os
import random
import sys

CATEGORIES = ["adult", "agressif", "arjel", "associations_religieuses", "astrology",
              "audio-video", "bank", "bitcoin", "blog", "celebrity", "chat", "child",
              "cleaning", "cooking", "cryptojacking", "dangerous_material", "dating",
              "ddos", "dialer", "doh", "download", "drogue", "educational_games",
              "examen_pix", "exceptions_liste_bu", "fakenews", "filehosting", "financial",
              "forums", "gambling", "games", "hacking", "jobsearch", "lingerie",
              "liste_blanche", "liste_bu", "malware", "manga", "marketingware",
              "mixed_adult", "mobile-phone", "phishing", "press", "publicite", "radio",
              "reaffected", "redirector", "remote-control", "sect", "sexual_education",
              "shopping", "shortener", "social_networks", "special", "sports",
              "stalkerware", "strict_redirector", "strong_redirector", "translation",
              "tricheur", "update", "vpn", "warez", "webhosting", "webmail"]
WHITE = {"bank", "child", "cleaning", "download", "educational_games", "liste_blanche",
         "liste_bu", "sexual_education", "update"}
ALIASES = {"ads": "publicite", "aggressive": "agressif", "drugs": "drogue", "porn": "adult"}
URLS = {"adult", "publicite", "malware", "phishing", "redirector"}
EXPRESSIONS = {
    "adult": [r"(^|[-.])(sex|porn|xxx)[0-9]*[-.]", r"/(nude|adult)[-_]?(pics|videos)/"],
    "publicite": [r"^ad(s|server)?[0-9]*\.", r"/banners?/[0-9]+x[0-9]+"],
}
PART = 1000000
TLDS = ["com", "net", "org", "fr", "de", "ru", "info", "xyz"]


def name(rng, i):
    word = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(5, 12)))
    return "%s%d.%s" % (word, i, rng.choice(TLDS))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    shallalist = "--shallalist" in sys.argv
    if len(args) != 2:
        sys.exit(__doc__)
    top, total = args[0], int(args[1])
    rng = random.Random(20240601)
    root = os.path.join(top, "BL" if shallalist else "blacklists")
    os.makedirs(root, exist_ok=True)
    counts = {c: 0 for c in CATEGORIES}
    counts["adult"] = int(total * 0.81)
    rest = total - counts["adult"]
    weights = [rng.random() for _ in CATEGORIES[1:]]
    for c, w in zip(CATEGORIES[1:], weights):
        counts[c] = int(rest * w / sum(weights))
    counts["adult"] += total - sum(counts.values())

    def folder(c):
        # Shallalist keeps its categories in groups: "<group>/<category>".
        return os.path.join(root, c[0], c) if shallalist else os.path.join(root, c)

    serial = 0
    for c in CATEGORIES:
        path = folder(c)
        os.makedirs(path, exist_ok=True)
        n = counts[c]
        urls = n // 50 if c in URLS else 0
        domains = n - urls
        part, written, out = 1, 0, None
        for i in range(domains):
            if out is None or written == PART:
                if out:
                    out.close()
                out = open(os.path.join(path, "domains" if part == 1 else "domains.%d" % part), "w")
                part, written = part + 1, 0
            serial += 1
            out.write(name(rng, serial) + "\n")
            written += 1
        if out:
            out.close()
        if urls:
            with open(os.path.join(path, "urls"), "w") as f:
                for i in range(urls):
                    serial += 1
                    f.write("%s/%s/%d\n" % (name(rng, serial), rng.choice(["x", "img", "go"]), i))
        if c in EXPRESSIONS:
            with open(os.path.join(path, "expressions"), "w") as f:
                f.write("\n".join(EXPRESSIONS[c]) + "\n")
        if not shallalist:
            with open(os.path.join(path, "usage"), "w") as f:
                f.write("white\n" if c in WHITE else "black\n")
    if shallalist:
        return
    for alias, target in ALIASES.items():
        if not os.path.lexists(os.path.join(root, alias)):
            os.symlink(target, os.path.join(root, alias))
    with open(os.path.join(root, "global_usage"), "w") as f:
        f.write("#\n#\tNAME : name of tar blacklist\n#\tDEFAULT_TYPE : black or white\n#\n")
        for c in CATEGORIES:
            title = c.replace("_", " ").capitalize()
            f.write("NAME:\t%s\nDEFAULT_TYPE: %s\nSOURCE: https://ut1.example\n" %
                    (c, "white" if c in WHITE else "black"))
            f.write("DESC EN: Sites of the %s kind.\nDESC FR: Sites du genre %s.\n" % (c, c))
            f.write("NAME EN: %s\nNAME FR: %s (fr)\nNAME DE: %s (de)\n\n" % (title, title, title))
    with open(os.path.join(root, "README"), "w") as f:
        f.write("Generated tree in the shape of UT1's blacklists.\n")


if __name__ == "__main__":
    main()
