#pragma once
// One local date and time in fields. Its 64-bit value counts microseconds
// from a fixed point: (file time - 11644473600000000) / 10, where the file
// time counts 100-nanosecond steps since 1601-01-01. The day of the week
// takes no part in the value or in comparisons.
#include <cstdint>

#include "podo/Str.h"

class podoTime {
  public:
    // The fields stay unset: clear or fill them first.
    podoTime() {}
    virtual ~podoTime() = default;

    virtual void copyFrom(const podoTime& other);
    virtual bool equals(const podoTime& other) const;
    virtual bool differs(const podoTime& other) const;
    virtual bool isBefore(const podoTime& other) const;
    virtual bool isBeforeOrEqual(const podoTime& other) const;
    virtual bool isAfter(const podoTime& other) const;
    virtual bool isAfterOrEqual(const podoTime& other) const;
    virtual void clear();
    virtual void clearDate();
    virtual void clearTime();
    virtual void assign(const podoTime& other);
    // A plug-in never sets the computer's clock: always false.
    virtual bool setSystemClock();
    virtual void setNow();
    virtual void setToday();
    // Unchanged when the value names no representable date.
    virtual void setMicroseconds(uint64_t value);
    virtual void setMilliseconds(uint64_t milliseconds);
    // 0 when the fields form no valid date.
    virtual uint64_t microseconds() const;
    virtual uint64_t milliseconds() const;
    // The English month name, cut to maximum characters when maximum is
    // above 0; false, out unchanged, for a month below 1.
    virtual bool monthName(podoStr& out, uint32_t maximum, bool lowerCase) const;
    virtual bool compareBefore(const podoTime& other, bool orEqual) const;
    virtual bool compareAfter(const podoTime& other, bool orEqual) const;

    int32_t year;
    int32_t month;  // 1 to 12
    int32_t day;
    int32_t dayOfWeek;  // 0 Sunday to 6
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};
