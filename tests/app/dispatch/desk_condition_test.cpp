// A fault of the desk holds the queue while it lasts, is logged when it starts, hourly and
// when it ends, and outlasts the limit only once held that long.
#include "app/dispatch/desk_condition.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/log/log.h"

namespace {

using namespace std::chrono_literals;

// Drives a DeskCondition with a clock the test sets, and records each desk event as cause and
// condition, such as "key started". Other kinds of event are ignored, so the expected lists hold
// the condition's own lines alone.
class DeskConditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            if (event.kind == "desk") {
                lines.push_back(event.value("cause").value_or("-") + " " +
                                event.value("condition").value_or("?"));
            }
        });
    }
    void TearDown() override { app::setLogEventListener(nullptr); }

    std::chrono::steady_clock::time_point now{};
    app::DeskCondition desk{[this] { return now; }};
    std::vector<std::string> lines;
};

// `held` and `holdsRows` differ on purpose: the fault lasts until `clear`, while rows are held
// only up to the next try.
TEST_F(DeskConditionTest, HoldsRowsUntilTheNextTryAndEndsOnceARowGoesOut) {
    EXPECT_FALSE(desk.held());
    EXPECT_FALSE(desk.holdsRows());
    const app::DeskFault key = app::refusedSendFault(401, "refused: key not accepted");
    // 150 tries of 30 s make 4500 s, which passes the hour once; hence exactly one "key lasting"
    // in the lines below.
    for (int tryNo = 0; tryNo < 150; ++tryNo) {  // more than an hour of tries, 30 s apart
        // Raising the same cause again sets the next try 30 s from now without starting a new
        // condition, or there would be more than one "started" line.
        desk.raise(key, 30s);
        EXPECT_TRUE(desk.holdsRows());
        now += 29s;
        EXPECT_TRUE(desk.holdsRows()) << "the next try is not due yet";
        now += 1s;
        // The wait is over at exactly 30 s, not after it.
        EXPECT_FALSE(desk.holdsRows()) << "due: one row is tried";
        EXPECT_TRUE(desk.held());
    }
    EXPECT_TRUE(desk.outlasted(600s));
    desk.clear();
    EXPECT_FALSE(desk.held());
    // With nothing held there is no duration to compare, so even a limit of zero is not outlasted.
    EXPECT_FALSE(desk.outlasted(0s));
    EXPECT_EQ(lines, (std::vector<std::string>{"key started", "key lasting", "key ended"}));
}

TEST_F(DeskConditionTest, TheLimitCountsFromTheStartAndANewCauseStartsAfresh) {
    desk.raise(app::refusedSendFault(404, "refused"), 1s);
    now += 599s;
    // This second raise must not move the start: one second later the condition is 600 s old and
    // reaches the limit, where a count from here would give 1 s.
    desk.raise(app::refusedSendFault(404, "refused"), 1s);
    EXPECT_FALSE(desk.outlasted(600s));
    now += 1s;
    EXPECT_TRUE(desk.outlasted(600s));
    // The cause decides what counts as the same condition. Going from "instance" to "line" logs
    // the end of the first and starts the second at age zero, with no `clear` in between.
    desk.raise(app::fixedLineFault(evolution::TVersionOption::V1, evolution::TVersionOption::V2,
                                   "refused"),
               1s);
    EXPECT_FALSE(desk.outlasted(600s)) << "another cause is another condition";
    EXPECT_EQ(lines,
              (std::vector<std::string>{"instance started", "instance ended", "line started"}));
}

TEST(DeskFaults, EachSaysWhatToChangeInTheDesksWords) {
    using evolution::TVersionOption;
    const struct {
        const char* what;
        // For a fixed line the first argument is the version kept in the settings and the second
        // the one the server speaks; swapping them would turn the advice round.
        app::DeskFault fault;
        const char* cause;
        std::vector<const char*> advice;
    } kCases[] = {
        {"V1 kept, a 2.x server",
         app::fixedLineFault(TVersionOption::V1, TVersionOption::V2, "x"),
         "line",
         {"fala a linha 2.x", "VersionAPI=V1", "mantém a linha 1.x", "mude para VersionAPI=V2",
          "vexto-whatsapp.ini"}},
        {"V2 kept, a 1.x server",
         app::fixedLineFault(TVersionOption::V2, TVersionOption::V1, "x"),
         "line",
         {"fala a linha 1.x", "VersionAPI=V2", "mude para VersionAPI=V1"}},
        {"a key refused", app::refusedSendFault(401, "x"), "key", {"chave", "HTTP 401"}},
        {"forbidden", app::refusedSendFault(403, "x"), "key", {"chave", "HTTP 403"}},
        {"no instance", app::refusedSendFault(404, "x"), "instance", {"instância", "HTTP 404"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fault.cause, c.cause);
        for (const char* words : c.advice) {
            EXPECT_NE(c.fault.advice.find(words), std::string::npos) << c.fault.advice;
        }
        // Part of the advice for each fault here, whatever its cause: it tells the desk that no
        // message was marked.
        EXPECT_NE(c.fault.advice.find("nenhuma foi marcada"), std::string::npos);
        EXPECT_FALSE(c.fault.summary.empty());
        EXPECT_EQ(c.fault.advice.find('{'), std::string::npos) << "every blank filled in";
    }
}

}  // namespace

namespace {

using app::RefusalOwner;

// The instance's own look-up, which involves no row: whether it was asked, then the status that
// refused it, 0 when it passed. {true, 403} is thus a look-up refused with 403.
constexpr app::RowlessAnswer kLookUpPasses{true, 0};
constexpr app::RowlessAnswer kLookUpUnasked{false, 0};

// Whose a refused send is, step by step: each case a sequence of refusals (and rows that went
// out) and what the last one is taken for.
TEST(RefusalEvidence, ARefusalIsTheDesksOnlyWhenItDoesNotDependOnTheRow) {
    // The defaults are the common case, so {1, true} reads as the document of row 1 refused with
    // 403 while the look-up passes.
    struct Step {
        std::uint32_t record;  // 0: a row went out
        bool document = false;
        long status = 403;
        app::RowlessAnswer rowless = kLookUpPasses;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        RefusalOwner last;
    } kCases[] = {
        {"the first refusal waits for evidence", {{1, true}}, RefusalOwner::NotYet},
        {"the look-up refused alike", {{1, true, 403, {true, 403}}}, RefusalOwner::Instance},
        {"the look-up refused otherwise", {{1, true, 403, {true, 401}}}, RefusalOwner::NotYet},
        {"a text after a document, alike", {{1, true}, {2, false}}, RefusalOwner::Instance},
        {"a document after a text, alike", {{1, false}, {2, true}}, RefusalOwner::Instance},
        {"two texts alike", {{1, false}, {2, false}}, RefusalOwner::Instance},
        {"two documents prove nothing", {{1, true}, {2, true}}, RefusalOwner::NotYet},
        {"a text refused otherwise", {{1, true, 403}, {2, false, 404}}, RefusalOwner::NotYet},
        {"after a row went out, the row's own", {{1, true}, {0}, {1, true}}, RefusalOwner::Row},
        {"a row out clears the evidence", {{1, true}, {0}, {2, false}}, RefusalOwner::NotYet},
        {"refused again, no other row out yet", {{1, true}, {1, true}}, RefusalOwner::NotYet},
        {"nothing else tried, no look-up",
         {{1, true, 403, kLookUpUnasked}, {1, true, 403, kLookUpUnasked}},
         RefusalOwner::NotYet},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new condition for each case, since the refusals weighed earlier change what the next
        // one is taken for.
        app::DeskCondition desk;
        std::optional<RefusalOwner> owner;
        for (const Step& step : c.steps) {
            // A row that went out has no verdict, so `owner` keeps the last refusal's; a case
            // needs at least one refusal or the assertion below fails.
            if (step.record == 0) {
                desk.clear();
                continue;
            }
            owner = desk.weigh({step.record, step.document, step.status}, step.rowless);
        }
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(*owner, c.last);
    }
}

// Single-message dispatch has no other row to try: the instance's look-up decides at once.
TEST(RefusalEvidence, WithOneRowTheInstancesLookUpDecides) {
    app::DeskCondition desk;
    // The last argument says there is no other row to wait for. The same first refusal is NotYet
    // in the table above; here a look-up that passes makes it the row's own. Without a look-up it
    // stays undecided, even on the third call.
    EXPECT_EQ(desk.weigh({1, true, 403}, kLookUpPasses, false), RefusalOwner::Row);
    EXPECT_EQ(desk.weigh({1, true, 403}, {true, 403}, false), RefusalOwner::Instance);
    EXPECT_EQ(desk.weigh({1, true, 403}, kLookUpUnasked, false), RefusalOwner::NotYet);
}

}  // namespace
