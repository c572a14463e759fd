// A condition a tick meets again and again is logged when it starts, once an hour while it
// lasts, and when it ends; never once per tick.
#include "app/dispatch/repeating_conditions.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/log/log.h"

namespace {

using namespace std::chrono_literals;

class RepeatingConditionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            lines.push_back(event.kind + " " + event.value("record").value_or("-") + " " +
                            event.value("condition").value_or("?"));
        });
    }
    void TearDown() override { app::setLogEventListener(nullptr); }

    // One scan of the queue in which these rows are locked.
    void round(std::initializer_list<const char*> locked) {
        conditions.beginRound();
        for (const char* record : locked) {
            conditions.seen(std::string("locked ") + record,
                            {"locked", {{"record", record}, {"text", "locked"}}});
        }
        conditions.endRound();
    }

    std::chrono::steady_clock::time_point now{};
    app::RepeatingConditions conditions{[this] { return now; }};
    std::vector<std::string> lines;
};

TEST_F(RepeatingConditionsTest, StartsLastsHourlyAndEnds) {
    for (int tick = 0; tick < 720; ++tick) {  // an hour of ticks at 5 s
        round({"7"});
        now += 5s;
    }
    round({"7", "9"});
    round({"9"});
    EXPECT_EQ(lines, (std::vector<std::string>{"locked 7 started", "locked 7 lasting",
                                               "locked 9 started", "locked 7 ended"}));
}

TEST_F(RepeatingConditionsTest, ACheckOnItsOwnEndsWhenItIsNoLongerSeen) {
    const app::LogEvent line{"locked", {{"text", "in exclusive use"}}};
    conditions.set("queue", true, line);
    conditions.set("queue", true, line);
    EXPECT_TRUE(conditions.active("queue"));
    conditions.set("queue", false, line);
    conditions.set("queue", false, line);
    EXPECT_FALSE(conditions.active("queue"));
    EXPECT_EQ(lines, (std::vector<std::string>{"locked - started", "locked - ended"}));
}

}  // namespace
