"""What the import tells: problems, which refuse it, and notes, which go to
IMPORT.txt. Both are FILE:LINE: construct: what."""


class Refused(Exception):
    """Raised where reading cannot go on; the problems are in the Report."""


class Report:
    def __init__(self, conf):
        self.conf = conf
        self.notes = []
        self.problems = []

    def note(self, line, construct, what):
        self.notes.append((line, construct, what))

    def problem(self, line, what, where=None):
        """where: another file (a list) with its own line; else the
        configuration at line."""
        self.problems.append((where or self.conf, line, what))

    def problem_lines(self):
        return [("%s:%d: %s" % item) if item[1] else ("%s: %s" % (item[0], item[2]))
                for item in self.problems]

    def text(self):
        shown = "".join("?" if ord(c) < 32 or ord(c) == 127 else c for c in self.conf)
        out = ["# What zype-import-squidguard translated with a difference, or left out,",
               "# from %s (line: construct: what)." % shown, ""]
        for line, construct, what in sorted(self.notes, key=lambda i: (i[0], i[1])):
            out.append("%s:%d: %s: %s" % (self.conf, line, construct, what))
        if not self.notes:
            out.append("Every construct was translated without a difference.")
        return "\n".join(out) + "\n"
