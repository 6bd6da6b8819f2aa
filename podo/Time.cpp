/*
 * Converts calendar fields to and from a count of microseconds by way of a file time, which runs
 * from 1601-01-01 in steps of 10000 to the millisecond. setMicroseconds fills the fields and
 * microseconds reads them back; the before and after tests compare those counts, while equals
 * looks at the fields themselves. Fields that form no valid date count as 0. setNow stores local
 * time, and the conversions apply no time zone.
 */
#include "podo/Time.h"

#include <ctime>

namespace {

constexpr uint64_t kValueOffset = 11644473600000000ull;  // subtracted from the file time
constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kTicksPerDay = 86400ull * 1000 * kTicksPerMs;
// File times above this are not dates.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

bool isLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from 1601-01-01 to the given civil date (proleptic Gregorian).
int64_t daysSince1601(int64_t y, int m, int d) {
    // Counting years from March puts the leap day last, so the months before it start on the same
    // day of every such year. For 1601-01-01 y becomes 1600, era 4, yoe 0 and doy 306, and the
    // result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t fromUnix = era * 146097 + doe - 719468;
    return fromUnix + 134774;  // 1601-01-01 lies 134774 days before 1970-01-01
}

// Inverse of daysSince1601: day 0 gives doy 306 and mp 10, hence January 1, and the last line
// moves the year from 1600 to 1601.
void civilFromDays(int64_t days1601, int64_t& y, int& m, int& d) {
    const int64_t z = days1601 - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The file time of the fields, as the system's conversion takes them.
bool toFileTime(const podoTime& t, uint64_t& ft) {
    // The month test must come before daysInMonth, which indexes its table with m - 1. dayOfWeek
    // is neither checked nor used, and ft stays unwritten on failure.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.millisecond < 0 || t.millisecond > 999)
        return false;
    const uint64_t days = uint64_t(daysSince1601(t.year, t.month, t.day));
    const uint64_t ms = ((uint64_t(t.hour) * 60 + uint64_t(t.minute)) * 60 + uint64_t(t.second)) * 1000 +
                        uint64_t(t.millisecond);
    ft = days * kTicksPerDay + ms * kTicksPerMs;
    return true;
}

}  // namespace

void podoTime::copyFrom(const podoTime& other) {
    assign(other);
}

// dayOfWeek is left out, though assign copies it.
bool podoTime::equals(const podoTime& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
           second == o.second && millisecond == o.millisecond;
}

bool podoTime::differs(const podoTime& other) const {
    return !equals(other);
}

bool podoTime::isBefore(const podoTime& other) const {
    return compareBefore(other, false);
}
bool podoTime::isBeforeOrEqual(const podoTime& other) const {
    return compareBefore(other, true);
}
bool podoTime::isAfter(const podoTime& other) const {
    return compareAfter(other, false);
}
bool podoTime::isAfterOrEqual(const podoTime& other) const {
    return compareAfter(other, true);
}

void podoTime::clear() {
    clearDate();
    clearTime();
}

// Month 0 fails the range test in toFileTime, so a cleared date counts as 0 microseconds.
void podoTime::clearDate() {
    year = month = day = dayOfWeek = 0;
}

void podoTime::clearTime() {
    hour = minute = second = millisecond = 0;
}

void podoTime::assign(const podoTime& o) {
    year = o.year;
    month = o.month;
    day = o.day;
    dayOfWeek = o.dayOfWeek;
    hour = o.hour;
    minute = o.minute;
    second = o.second;
    millisecond = o.millisecond;
}

bool podoTime::setSystemClock() {
    return false;
}

void podoTime::setNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    // tm_year counts from 1900 and tm_mon from 0.
    year = t.tm_year + 1900;
    month = t.tm_mon + 1;
    day = t.tm_mday;
    dayOfWeek = t.tm_wday;
    hour = t.tm_hour;
    minute = t.tm_min;
    // A leap second reads as the last ordinary one.
    second = t.tm_sec > 59 ? 59 : t.tm_sec;
    millisecond = int32_t(ts.tv_nsec / 1000000);
}

void podoTime::setToday() {
    setNow();
    clearTime();
}

void podoTime::setMicroseconds(uint64_t value) {
    // Testing before the addition keeps the sum from wrapping. Here and at the year test below, a
    // rejected value leaves the fields as they were.
    if (value > kMaxFileTime / 10 - kValueOffset / 10) return;
    const uint64_t ft = (value + kValueOffset / 10) * 10;
    const uint64_t days = ft / kTicksPerDay;
    // Anything below a millisecond is dropped: 1999 set here reads back from microseconds as 1000.
    const uint64_t ms = (ft % kTicksPerDay) / kTicksPerMs;
    int64_t y = 0;
    int m = 0, d = 0;
    civilFromDays(int64_t(days), y, m, d);
    if (y > 30827) return;
    year = int32_t(y);
    month = m;
    day = d;
    // Sunday is 0, as in setNow.
    dayOfWeek = int32_t((days + 1) % 7);  // 1601-01-01 was a Monday
    hour = int32_t(ms / 3600000);
    minute = int32_t(ms / 60000 % 60);
    second = int32_t(ms / 1000 % 60);
    millisecond = int32_t(ms % 1000);
}

void podoTime::setMilliseconds(uint64_t milliseconds) {
    setMicroseconds(milliseconds * 1000);
}

uint64_t podoTime::microseconds() const {
    uint64_t ft = 0;
    if (!toFileTime(*this, ft)) return 0;
    return (ft - kValueOffset) / 10;
}

uint64_t podoTime::milliseconds() const {
    return microseconds() / 1000;
}

bool podoTime::monthName(podoStr& out, uint32_t maximum, bool lowerCase) const {
    static const char* const names[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
    if (month < 1) return false;
    // Months above 12 wrap round, so 13 gives January.
    const char* name = names[(month - 1) % 12];
    uint32_t n = 0;
    while (name[n]) ++n;
    // Length 0 asks assign for the whole text, so a maximum of 0, or of at least the name's
    // length, cuts nothing; 3 turns September into Sep.
    out.assign(name, maximum > 0 && maximum < n ? maximum : 0);
    if (lowerCase) out.toLower();
    return true;
}

bool podoTime::compareBefore(const podoTime& other, bool orEqual) const {
    // Two invalid times both count as 0, so the OrEqual forms accept them even where equals finds
    // different fields.
    const uint64_t a = microseconds(), b = other.microseconds();
    return a < b || (orEqual && a == b);
}

bool podoTime::compareAfter(const podoTime& other, bool orEqual) const {
    const uint64_t a = microseconds(), b = other.microseconds();
    return a > b || (orEqual && a == b);
}
