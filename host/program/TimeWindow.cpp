#include "TimeWindow.h"

#include <cstdio>

#include "ZyPort/AsciiCase.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"

namespace {

const char *const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool DayByName(std::string_view name, int &day)
{
    for (int d = 0; d < 7; ++d) {
        if (ZyPort::EqualsNoCase(name, kDayNames[d])) {
            day = d;
            return true;
        }
    }
    return false;
}

// Exactly "NN" with a value below `limit`.
bool TwoDigits(std::string_view text, int limit, int &value)
{
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return false;
    value = (text[0] - '0') * 10 + (text[1] - '0');
    return value < limit;
}

// "HH:MM", 00:00 to 23:59.
bool ClockTime(std::string_view text, int &minute)
{
    int hour = 0;
    int minutes = 0;
    if (text.size() != 5 || text[2] != ':' || !TwoDigits(text.substr(0, 2), 24, hour) ||
        !TwoDigits(text.substr(3, 2), 60, minutes))
        return false;
    minute = hour * 60 + minutes;
    return true;
}

bool ParseDays(std::string_view text, uint8_t &days)
{
    const size_t dash = text.find('-');
    int first = 0;
    int last = 0;
    if (!DayByName(text.substr(0, dash), first))
        return false;
    if (dash == std::string_view::npos)
        last = first;
    else if (!DayByName(text.substr(dash + 1), last))
        return false;
    days = 0;
    for (int d = first;; d = (d + 1) % 7) {
        days = static_cast<uint8_t>(days | (1u << d));
        if (d == last)
            break;
    }
    return true;
}

bool ParseWindow(std::string_view text, TimeWindow &window, std::string &error)
{
    const size_t blank = text.find_first_of(" \t");
    std::string_view times = text;
    if (blank != std::string_view::npos) {
        if (!ParseDays(text.substr(0, blank), window.days)) {
            error = "'" + std::string(text.substr(0, blank)) +
                    "' is not a day or a day range (Mon to Sun, such as Mon-Fri)";
            return false;
        }
        times = Trim(text.substr(blank));
    }
    const size_t dash = times.find('-');
    if (dash == std::string_view::npos || !ClockTime(times.substr(0, dash), window.start) ||
        !ClockTime(times.substr(dash + 1), window.end)) {
        error = "'" + std::string(times) + "' is not a time range HH:MM-HH:MM";
        return false;
    }
    return true;
}

bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Day of the week (0 Sunday) of a Gregorian date, by Sakamoto's method.
int DayOfWeek(int year, int month, int day)
{
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

} // namespace

bool TimeWindow::Holds(WeekMoment at) const
{
    const auto startsOn = [this](int day) { return (days >> ((day + 7) % 7) & 1u) != 0; };
    if (end > start)
        return startsOn(at.day) && at.minute >= start && at.minute < end;
    // Crosses midnight: the evening of a start day, or the morning after it.
    return (startsOn(at.day) && at.minute >= start) || (startsOn(at.day - 1) && at.minute < end);
}

std::string LongNightWarning(const TimeWindow &window)
{
    if (window.end > window.start)
        return std::string();
    const int minutes = 24 * 60 - window.start + window.end;
    if (minutes <= 12 * 60)
        return std::string();
    const auto clock = [](int minute) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 100, minute % 60);
        return std::string(text);
    };
    const std::string length = minutes % 60 == 0 ? std::to_string(minutes / 60) + " hours"
                                                 : std::to_string(minutes / 60) + " hours " +
                                                       std::to_string(minutes % 60) + " minutes";
    std::string words =
        clock(window.start) + "-" + clock(window.end) + " crosses midnight and lasts " + length;
    if (window.end < window.start)
        words +=
            "; " + clock(window.end) + "-" + clock(window.start) + " is the time within one day";
    return words;
}

bool ParseTimeWindows(std::string_view text, std::vector<TimeWindow> &out, std::string &error)
{
    out.clear();
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        if (item.empty()) {
            error = "an empty time window";
            return false;
        }
        TimeWindow window;
        if (!ParseWindow(item, window, error))
            return false;
        out.push_back(window);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool AnyHolds(const std::vector<TimeWindow> &windows, WeekMoment at)
{
    for (const TimeWindow &window : windows) {
        if (window.Holds(at))
            return true;
    }
    return false;
}

WeekMoment LocalWeekMomentNow()
{
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    return WeekMoment{now.wDayOfWeek % 7, (now.wHour % 24) * 60 + now.wMinute % 60};
}

bool ParseWeekMoment(std::string_view text, WeekMoment &out, std::string &error)
{
    error = "'" + std::string(text) + "' is not a local time YYYY-MM-DD HH:MM";
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ')
        return false;
    int century = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int minute = 0;
    if (!TwoDigits(text.substr(0, 2), 100, century) || !TwoDigits(text.substr(2, 2), 100, year) ||
        !TwoDigits(text.substr(5, 2), 13, month) || !TwoDigits(text.substr(8, 2), 32, day) ||
        !ClockTime(text.substr(11), minute))
        return false;
    year += century * 100;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && Leap(year) ? 1 : 0))
        return false;
    out = WeekMoment{DayOfWeek(year, month, day), minute};
    error.clear();
    return true;
}
