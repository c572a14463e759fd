// The two schedules people read in the README, written out here as the README gives them,
// not taken from the code's own tables: the pause before each retry of a failed send, and
// when a sent message is asked about for its receipts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/deliveries/receipt_rhythm.h"
#include "app/dispatch/row_delivery.h"

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;

// "RetryPauseS (30 s), doubling each try up to 15 min".
TEST(DocumentedSchedules, TheRetryPauseDoublesEachTryUpToAQuarterOfAnHour) {
    const std::vector<std::int64_t> kDefault = {30, 60, 120, 240, 480, 900, 900, 900};
    for (std::size_t tries = 1; tries <= kDefault.size(); ++tries) {
        SCOPED_TRACE("after try " + std::to_string(tries));
        EXPECT_EQ(app::retryPauseS(static_cast<int>(tries), 30), kDefault[tries - 1]);
    }
    const std::vector<std::int64_t> kOneSecond = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 900};
    for (std::size_t tries = 1; tries <= kOneSecond.size(); ++tries) {
        SCOPED_TRACE("RetryPauseS=1, after try " + std::to_string(tries));
        EXPECT_EQ(app::retryPauseS(static_cast<int>(tries), 1), kOneSecond[tries - 1]);
    }
    EXPECT_EQ(app::retryPauseS(1, 3600), 900) << "never longer than a quarter of an hour";
    EXPECT_EQ(app::retryPauseS(40, 30), 900);
}

// "Each message is asked about 1 min, 3 min, 10 min, 30 min, 90 min, 4 h, 8 h, 16 h, 32 h and
// 72 h after its send (FirstLookAfterS scales the whole rhythm) ... ten requests at most,
// three days at most".
TEST(DocumentedSchedules, AMessageIsAskedAboutTenTimesOverThreeDays) {
    const std::vector<std::int64_t> kLooks = {1 * kMinute,  3 * kMinute, 10 * kMinute, 30 * kMinute,
                                              90 * kMinute, 4 * kHour,   8 * kHour,    16 * kHour,
                                              32 * kHour,   72 * kHour};
    const std::int64_t sent = 1'700'000'000;
    const app::ReceiptRhythm rhythm;
    for (std::size_t done = 0; done < kLooks.size(); ++done) {
        SCOPED_TRACE("look " + std::to_string(done + 1));
        EXPECT_EQ(rhythm.nextLookS(sent, static_cast<int>(done)), sent + kLooks[done]);
    }
    EXPECT_EQ(rhythm.nextLookS(sent, static_cast<int>(kLooks.size())), std::nullopt);
    EXPECT_EQ(rhythm.followForS(), 3 * 24 * kHour);

    // FirstLookAfterS=1: the same rhythm, a second for each minute.
    const app::ReceiptRhythm quick{1};
    for (std::size_t done = 0; done < kLooks.size(); ++done) {
        SCOPED_TRACE("quick look " + std::to_string(done + 1));
        EXPECT_EQ(quick.nextLookS(0, static_cast<int>(done)), kLooks[done] / kMinute);
    }
}

}  // namespace
