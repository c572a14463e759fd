// A moment in one form wherever a person reads it, and the tray's clock for today only.
#include "app/window/shown_time.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownTime, RecordAndLogTimesInTheSameForm) {
    const struct {
        const char* time;
        const char* shown;
    } cases[] = {
        {"2027-01-03 07:40:44", "03/01/2027 07:40:44"},            // the record's form
        {"2026-12-14T21:10:05.123-03:00", "14/12/2026 21:10:05"},  // the log's form
        {"", ""},                                                  // no time yet
        {"amanhã", "amanhã"},                                      // not a time: as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::shownTime(c.time), QString::fromUtf8(c.shown)) << c.time;
    }
}

TEST(ShownTime, TheTrayShowsTheClockAloneForTodayOnly) {
    const QDate today(2027, 1, 3);
    EXPECT_EQ(app::shownTimeOrClock("2027-01-03T07:40:44.000-03:00", today),
              QStringLiteral("07:40:44"));
    EXPECT_EQ(app::shownTimeOrClock("2027-01-02T23:59:59.000-03:00", today),
              QStringLiteral("02/01/2027 23:59:59"));
    EXPECT_EQ(app::shownTimeOrClock("2026-01-03T07:40:44.000-03:00", today),
              QStringLiteral("03/01/2026 07:40:44"));
}

}  // namespace
