/*
 * Checks podoTime's conversions, comparisons, clearing, clock reading and month names. Dates are
 * built with make(), and whole records are compared as text through fields(), which shows the
 * weekday that equals() ignores. The conversion test takes its expected values from Python's
 * datetime in a child process, so the calendar arithmetic is not checked against itself. Other
 * tests use constants worked out by hand, or bracket the system clock between two readings.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "podo/Time.h"
#include "tests/support/Fixtures.h"

namespace {

// Stores the values unchecked, so that the tests can build impossible dates too. The weekday comes
// last and is 0, Sunday, unless given.
podoTime make(int y, int mo, int d, int h, int mi, int s, int ms, int dow = 0) {
    podoTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.dayOfWeek = dow;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.millisecond = ms;
    return t;
}

// One string holds all eight fields, so a single comparison covers the record and a failure prints
// it whole.
std::string fields(const podoTime& t) {
    char s[80];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.dayOfWeek,
                  t.hour, t.minute, t.second, t.millisecond);
    return s;
}

TEST(PodoTime, ValuesAgreeWithPythonsCalendar) {
    const std::vector<podoTime> dates = {
        make(1970, 1, 1, 0, 0, 0, 0),  make(2010, 3, 14, 9, 5, 27, 42), make(2000, 2, 29, 23, 59, 59, 999),
        make(1900, 3, 1, 12, 0, 0, 0), make(1637, 12, 31, 0, 0, 0, 0),  make(9999, 12, 31, 23, 59, 59, 999),
        make(2024, 12, 31, 6, 7, 8, 9)};
    // Python prints the expected value and weekday for each input line. datetime takes
    // microseconds, hence ms * 1000. The remainder by 1 << 64 gives the unsigned 64-bit form, and
    // isoweekday() % 7 turns Python's Sunday, 7, into 0.
    std::string script =
        "import sys, datetime\n"
        "base = datetime.datetime(1601, 1, 1)\n"
        "for line in sys.stdin:\n"
        "    y, mo, d, h, mi, s, ms = map(int, line.split())\n"
        "    t = datetime.datetime(y, mo, d, h, mi, s, ms * 1000)\n"
        "    us = (t - base) // datetime.timedelta(microseconds=1) - 1164447360000000\n"
        "    print(us % (1 << 64), t.isoweekday() % 7)\n";
    std::ostringstream in;
    for (const podoTime& t : dates)
        in << t.year << ' ' << t.month << ' ' << t.day << ' ' << t.hour << ' ' << t.minute << ' ' << t.second
           << ' ' << t.millisecond << '\n';
    const auto r = MvTest::run({"/usr/bin/python3", "-c", script}, in.str());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    for (const podoTime& t : dates) {
        uint64_t us = 0;
        int dow = -1;
        out >> us >> dow;
        EXPECT_EQ(t.microseconds(), us) << fields(t);
        EXPECT_EQ(t.milliseconds(), us / 1000) << fields(t);
        // The inverse gives the same fields and the weekday.
        podoTime back = make(0, 0, 0, 0, 0, 0, 0, -1);
        // The weekday starts as -1, so the comparison below fails unless setMicroseconds writes
        // it.
        back.setMicroseconds(us);
        EXPECT_EQ(fields(back),
                  fields(make(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, dow)));
    }
}

TEST(PodoTime, TheOffsetIsNotTheUnixEpochs) {
    // 1970-01-01 lies 11644473600 s after 1601-01-01; the value counts
    // from a tenth of that.
    EXPECT_EQ(make(1970, 1, 1, 0, 0, 0, 0).microseconds(), 11644473600000000ull - 1164447360000000ull);
    podoTime t = make(0, 0, 0, 0, 0, 0, 0);
    // Value 0 lies 1164447360 s after 1601-01-01. That is 13477 days and 34560 s, which gives
    // 1637-11-25 at 09:36; 13477 % 7 is 2, and two days after a Monday is Wednesday, 3.
    t.setMicroseconds(0);
    EXPECT_EQ(fields(t), "1637-11-25 3 09:36:00.000");
}

TEST(PodoTime, InvalidFieldsHaveNoValue) {
    // Most rows put one field just past its range, such as hour 24 or millisecond 1000. 2023 has
    // no 29 February, and 1600-12-31 is a real date that lies before 1601-01-01.
    for (const podoTime& t :
         {make(2023, 2, 29, 0, 0, 0, 0), make(2020, 13, 1, 0, 0, 0, 0), make(2020, 0, 1, 0, 0, 0, 0),
          make(2020, 1, 1, 24, 0, 0, 0), make(2020, 1, 1, 0, 60, 0, 0), make(2020, 1, 1, 0, 0, 60, 0),
          make(2020, 1, 1, 0, 0, 0, 1000), make(1600, 12, 31, 0, 0, 0, 0), make(0, 0, 0, 0, 0, 0, 0)})
        EXPECT_EQ(t.microseconds(), 0u) << fields(t);
    // A value past any date leaves the fields as they were.
    podoTime t = make(2010, 3, 14, 9, 5, 27, 42, 0);
    // 2^63 - 1 microseconds is about 292000 years, far beyond the year 9999.
    t.setMicroseconds(~0ull / 2);
    EXPECT_EQ(fields(t), "2010-03-14 0 09:05:27.042");
}

TEST(PodoTime, ComparisonsIgnoreTheWeekday) {
    const podoTime a = make(2010, 3, 14, 9, 5, 27, 42, 0);
    // a2 differs from a in the weekday alone, b by one millisecond, the smallest step the fields
    // can show.
    const podoTime a2 = make(2010, 3, 14, 9, 5, 27, 42, 5);
    const podoTime b = make(2010, 3, 14, 9, 5, 27, 43, 0);
    EXPECT_TRUE(a.equals(a2));
    EXPECT_FALSE(a.differs(a2));
    EXPECT_TRUE(a.differs(b));
    EXPECT_FALSE(a.isBefore(a));
    EXPECT_TRUE(a.isBeforeOrEqual(a));
    EXPECT_FALSE(a.isAfter(a2));
    EXPECT_TRUE(a.isAfterOrEqual(a2));
    EXPECT_TRUE(a.isBefore(b));
    EXPECT_TRUE(b.isAfter(a));
    EXPECT_FALSE(b.isBeforeOrEqual(a));
    // An invalid time has the value 0 and so comes first.
    EXPECT_TRUE(make(2023, 2, 29, 0, 0, 0, 0).isBefore(a));
}

TEST(PodoTime, ClearAssignAndMilliseconds) {
    podoTime t = make(2010, 3, 14, 9, 5, 27, 42, 0);
    podoTime u;
    u.copyFrom(t);
    EXPECT_EQ(fields(u), fields(t));
    u.clearTime();
    // clearTime must leave the date standing; clearDate then zeroes the rest.
    EXPECT_EQ(fields(u), "2010-03-14 0 00:00:00.000");
    u.clearDate();
    EXPECT_EQ(fields(u), "0000-00-00 0 00:00:00.000");
    u.assign(t);
    u.clear();
    EXPECT_EQ(fields(u), "0000-00-00 0 00:00:00.000");
    podoTime v = make(0, 0, 0, 0, 0, 0, 0);
    // The fields go no finer than a millisecond, so this round trip loses nothing.
    v.setMilliseconds(t.milliseconds());
    EXPECT_TRUE(v.equals(t));
    EXPECT_EQ(v.dayOfWeek, 0);  // 2010-03-14 was a Sunday
    EXPECT_FALSE(t.setSystemClock());
}

TEST(PodoTime, NowAndTodayFollowTheLocalClock) {
    ::setenv("TZ", "Asia/Kolkata", 1);  // a half-hour offset shows a wrong zone
    ::tzset();
    podoTime now, today;
    // The clock setNow reads: time() takes a coarser one, which can still
    // show the last second just after setNow saw the next.
    auto seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return std::time_t(ts.tv_sec);
    };
    // Readings on both sides let the test pass when a second ends between them. With 10:00:59
    // before and 10:01:00 after, times from 10:00:59.000 to 10:01:00.999 are accepted.
    const std::time_t before = seconds();
    now.setNow();
    today.setToday();
    const std::time_t after = seconds();
    std::tm lo{}, hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    // std::tm counts years from 1900 and months from 0, podoTime months from 1.
    const podoTime a =
        make(lo.tm_year + 1900, lo.tm_mon + 1, lo.tm_mday, lo.tm_hour, lo.tm_min, lo.tm_sec, 0);
    const podoTime b =
        make(hi.tm_year + 1900, hi.tm_mon + 1, hi.tm_mday, hi.tm_hour, hi.tm_min, hi.tm_sec, 999);
    EXPECT_TRUE(now.isAfterOrEqual(a) && now.isBeforeOrEqual(b)) << fields(now);
    EXPECT_EQ(now.dayOfWeek, lo.tm_wday);
    EXPECT_EQ(today.hour + today.minute + today.second + today.millisecond, 0);
    EXPECT_EQ(today.day, hi.tm_mday);
    ::unsetenv("TZ");
    ::tzset();
}

TEST(PodoTime, MonthNames) {
    struct Case {
        int month;
        // The greatest number of characters to return, 0 for no limit: 3 cuts "february" to "feb",
        // while 20 leaves "December" whole. Month 13 wraps round to January.
        uint32_t maximum;
        bool lower;
        const char* name;
    } cases[] = {{1, 0, false, "January"},    {2, 3, true, "feb"},       {9, 0, true, "september"},
                 {12, 20, false, "December"}, {13, 0, false, "January"}, {5, 3, false, "May"},
                 {11, 1, false, "N"}};
    for (const Case& c : cases) {
        podoTime t = make(2010, c.month, 1, 0, 0, 0, 0);
        podoStr out;
        EXPECT_TRUE(t.monthName(out, c.maximum, c.lower));
        EXPECT_STREQ(out.c_str(), c.name) << c.month;
    }
    // Month 0 does not wrap as 13 does: the call fails and must leave the caller's text alone.
    podoTime t = make(2010, 0, 1, 0, 0, 0, 0);
    podoStr out("kept");
    EXPECT_FALSE(t.monthName(out, 0, false));
    EXPECT_STREQ(out.c_str(), "kept");
}

}  // namespace
