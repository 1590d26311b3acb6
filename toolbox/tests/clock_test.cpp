// The local date and time texts of a moment, in a fixed time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "toolbox/clock.h"

namespace {

TEST(ClockTest, MomentsReadAsLocalDateAndTime) {
    // The old value is copied into a string because setenv may change the storage getenv points
    // to; later the pointer serves only to tell a variable that was unset from one that was empty.
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        int64_t seconds;
        const char* date;
        const char* time;
    };
    // Seconds within the minute are dropped: 4102444799 is 23:59:59 and reads 23:59.
    const Case cases[] = {
        {0, "1970-01-01", "00:00"},
        {1798622700, "2026-12-30", "09:25"},
        {4102444799, "2099-12-31", "23:59"},  // past 32 bits
        {-86400, "1969-12-31", "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(LocalDateText(c.seconds), c.date);
        EXPECT_EQ(LocalTimeText(c.seconds), c.time);
    }
    if (before) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
