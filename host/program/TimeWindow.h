// Time windows of a policy: an optional day or day range ("Mon", "Fri-Mon",
// which wraps across the week's end) and "HH:MM-HH:MM". The start counts and
// the end does not; a window whose end is not after its start crosses
// midnight and belongs to the day it starts on. A window without days holds
// every day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A moment of the local week: the day (0 Sunday to 6 Saturday) and the minute
// of that day. It is passed in, so that the windows do not depend on the
// machine's clock or time zone.
struct WeekMoment {
    int day = 0;
    int minute = 0;
};

struct TimeWindow {
    uint8_t days = 0x7F; // bit d: the window starts on day d (0 Sunday)
    int start = 0;       // minutes after midnight
    int end = 0;
    bool Holds(WeekMoment at) const;
};

// "Mon-Fri 07:00-19:00, Sat 09:00-12:00". False with what is wrong in `error`.
bool ParseTimeWindows(std::string_view text, std::vector<TimeWindow> &out, std::string &error);

// A window that crosses midnight and lasts longer than 12 hours is most
// likely written reversed ("13:00-12:00" holds 23 hours, not the hour from
// 12:00): the words of a warning about it ("13:00-12:00 crosses midnight and
// lasts 23 hours; 12:00-13:00 is the hour within one day"), else empty.
std::string LongNightWarning(const TimeWindow &window);

// Whether any of the windows holds at the moment.
bool AnyHolds(const std::vector<TimeWindow> &windows, WeekMoment at);

// The moment of the machine's local time, through the OS layer.
WeekMoment LocalWeekMomentNow();

// "YYYY-MM-DD HH:MM" (a date of the Gregorian calendar) as a moment of its week.
bool ParseWeekMoment(std::string_view text, WeekMoment &out, std::string &error);
