"""squidGuard's time blocks as minutes of the week, and back as the policy
file's windows."""

import datetime
import re

DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
DAY_LETTERS = {"s": 0, "m": 1, "t": 2, "w": 3, "h": 4, "f": 5, "a": 6}
DAY_NAMES = {
    "sundays": 0, "mondays": 1, "tuesdays": 2, "wednesdays": 3, "thursdays": 4,
    "fridays": 5, "saturdays": 6,
}
WEEK_MINUTES = 7 * 24 * 60
EVERY_MINUTE = frozenset(range(WEEK_MINUTES))
# A day of squidGuard's date entries: YYYY.MM.DD, any part may be * (yearly,
# monthly).
DATE = r"(\d{4}|\*)[.-](\d{2}|\*)[.-](\d{2}|\*)"


class TimeError(Exception):
    pass


def parse_clock(text):
    m = re.fullmatch(r"(\d{1,2}):(\d{2})", text)
    if not m or int(m.group(1)) > 24 or int(m.group(2)) > 59:
        raise TimeError("not a time of day: %s" % text)
    return int(m.group(1)) * 60 + int(m.group(2))


def clock_ranges(words):
    """HH:MM-HH:MM ranges, written with or without blanks around '-'."""
    text = " ".join(words).replace(" - ", "-").replace(" -", "-").replace("- ", "-")
    ranges = []
    for item in text.split():
        start, sep, end = item.partition("-")
        if not sep:
            raise TimeError("not a time range: %s" % item)
        ranges.append((parse_clock(start), parse_clock(end)))
    return ranges


def weekly_minutes(words):
    """The minutes of `weekly DAYS [RANGES]` (words after `weekly`)."""
    if not words:
        raise TimeError("weekly without days")
    day_word = words[0]
    if day_word == "*":
        days = list(range(7))
    elif day_word.lower() in DAY_NAMES:
        days = [DAY_NAMES[day_word.lower()]]
    elif all(c in DAY_LETTERS for c in day_word):
        days = sorted({DAY_LETTERS[c] for c in day_word})
    else:
        raise TimeError("unknown days: %s" % day_word)
    ranges = clock_ranges(words[1:]) or [(0, 24 * 60)]
    minutes = set()
    for day in days:
        for start, end in ranges:
            for minute in range(start, end):
                minutes.add((day * 24 * 60 + minute) % WEEK_MINUTES)
    return minutes


def last_date(words):
    """The last day a `date` entry names, or None when it repeats (a `*`)."""
    last = None
    for word in words:
        if re.fullmatch(r"\d{1,2}:\d{2}(-\d{1,2}:\d{2})?|-", word):
            continue
        if not re.fullmatch(r"%s(-%s)?" % (DATE, DATE), word):
            raise TimeError("not a date: %s" % word)
        for year, month, day in re.findall(DATE, word):
            if "*" in (year, month, day):
                return None
            try:
                date = datetime.date(int(year), int(month), int(day))
            except ValueError:
                raise TimeError("not a date: %s" % word)
            last = date if last is None or date > last else last
    if last is None:
        raise TimeError("date without a date")
    return last


def windows_text(minutes):
    """Policy time windows ("Mon-Fri 08:00-16:00, ..."), or "" for the whole
    week. A run of minutes is cut at midnight; days with the same windows are
    written as one range of days."""
    if len(minutes) == WEEK_MINUTES:
        return ""
    per_day = []
    for day in range(7):
        base = day * 24 * 60
        runs, minute = [], 0
        while minute < 24 * 60:
            if base + minute not in minutes:
                minute += 1
                continue
            start = minute
            while minute < 24 * 60 and base + minute in minutes:
                minute += 1
            end = minute % (24 * 60)
            runs.append("%02d:%02d-%02d:%02d" % (start // 60, start % 60, end // 60, end % 60))
        per_day.append(runs)
    out, day = [], 0
    while day < 7:
        last = day
        while last + 1 < 7 and per_day[last + 1] == per_day[day]:
            last += 1
        days = DAYS[day] if last == day else "%s-%s" % (DAYS[day], DAYS[last])
        out += ["%s %s" % (days, run) for run in per_day[day]]
        day = last + 1
    return ", ".join(out)
