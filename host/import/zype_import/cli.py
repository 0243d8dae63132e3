"""The command: zype-import-squidguard [--ratings ZYPE-RATINGS] SQUIDGUARD.CONF OUTDIR"""

import os
import shutil
import sys

from . import lists
from .model import parse
from .report import Refused, Report
from .translate import translate
from .writer import Writer, check_outdir

USAGE = "usage: zype-import-squidguard [--ratings ZYPE-RATINGS] SQUIDGUARD.CONF OUTDIR\n"


def refuse(report):
    for line in report.problem_lines():
        sys.stderr.write(line + "\n")
    sys.stderr.write("zype-import-squidguard: %d problems; nothing written, OUTDIR is as it "
                     "was\n" % len(report.problems))
    return 1


def run(conf, outdir, ratings, today=None):
    report = Report(conf)
    final = os.path.abspath(outdir)
    try:
        text = lists.read_text(conf)
    except lists.ListError as e:
        report.problem(0, str(e))
        return refuse(report)
    try:
        config = parse(text, report)
    except Refused:
        return refuse(report)
    translation = translate(config, conf, report, today)
    check_outdir(final, report)
    if report.problems:
        return refuse(report)
    writer = Writer(translation, conf, final, ratings, report)
    if not writer.run():
        return refuse(report)
    print("%s: %d policies, %d dests; %s" % (final, len(translation.policies),
                                            len(translation.dests), writer.summary))
    return 0


def main(argv, program):
    ratings = None
    args = argv[1:]
    if len(args) >= 2 and args[0] == "--ratings":
        ratings = args[1]
        args = args[2:]
    if len(args) != 2:
        sys.stderr.write(USAGE)
        return 2
    if ratings is None:
        beside = os.path.join(os.path.dirname(os.path.abspath(program)), "zype-ratings")
        ratings = beside if os.access(beside, os.X_OK) else shutil.which("zype-ratings")
    if not ratings:
        sys.stderr.write("zype-import-squidguard: zype-ratings not found\n")
        return 2
    try:
        return run(args[0], args[1], ratings)
    except OSError as e:
        sys.stderr.write("zype-import-squidguard: %s; OUTDIR is as it was\n" % e)
        return 1
