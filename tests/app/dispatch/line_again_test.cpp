// Asking the server's line again after a refusal in the other line's shapes: what is
// asked, what is logged, what the client speaks afterwards, and nothing at all asked when
// the settings fix the line (with the question to GET / scripted).
#include <gtest/gtest.h>

#include <vector>

#include "app/dispatch/server_line.h"
#include "app/log/log.h"

namespace {

using app::LineAnswer;
using app::ServerLine;
using app::ShapeRefusal;
using evolution::TApiVaVovazo;
using evolution::TVersionOption;

struct LineAgainCase {
    const char* what;
    std::optional<TVersionOption> fixed;
    TVersionOption spoken;
    LineAnswer asked;  // what GET / finds
    bool sendAgain;
    TVersionOption after;  // the client's VersionAPI afterwards
    const char* said;      // in the server line's reason, or in the note
};

LineAnswer found(const char* version, TVersionOption line) { return {true, version, line, {}}; }

TEST(LineAgain, AskedOnceTheLineFoundDecidesAndAFixedLineIsKept) {
    const LineAgainCase kCases[] = {
        {"upgraded to 2.x", std::nullopt, TVersionOption::V1, found("2.2.3", TVersionOption::V2),
         true, TVersionOption::V2, "\"text\""},
        {"rolled back to 1.x", std::nullopt, TVersionOption::V2, found("1.8.2", TVersionOption::V1),
         true, TVersionOption::V1, "\"textMessage\""},
        {"still the line spoken", std::nullopt, TVersionOption::V1,
         found("1.8.2", TVersionOption::V1), false, TVersionOption::V1, "a recusa fica"},
        {"GET / not reached",
         std::nullopt,
         TVersionOption::V1,
         {false, "", TVersionOption::V1, "connection refused"},
         true,
         TVersionOption::V2,
         "connection refused"},
        {"GET / without a version",
         std::nullopt,
         TVersionOption::V1,
         {true, "", TVersionOption::V1, "no version"},
         true,
         TVersionOption::V2,
         "no version"},
        {"fixed V1 on a 2.x server", TVersionOption::V1, TVersionOption::V1,
         found("2.2.3", TVersionOption::V2), false, TVersionOption::V1, "VersionAPI=V1"},
        {"fixed V2 on a 1.x server", TVersionOption::V2, TVersionOption::V2,
         found("1.8.2", TVersionOption::V1), false, TVersionOption::V2, "VersionAPI=V2"},
    };
    for (const LineAgainCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<app::LogEvent> serverLines;
        app::setLogEventListener([&](const std::string&, const app::LogEvent& event) {
            if (event.kind == "server") serverLines.push_back(event);
        });
        int asks = 0;
        // The first question places the line spoken; the next is the one after the refusal.
        ServerLine line(c.fixed, &ServerLine::Clock::now,
                        [&](TApiVaVovazo&) { return ++asks == 1 ? found("", c.spoken) : c.asked; });
        TApiVaVovazo client;
        line.prepare(client);
        ASSERT_EQ(client.VersionAPI(), c.spoken);
        serverLines.clear();
        const int asksBefore = asks;

        const ShapeRefusal refusal{
            c.spoken == TVersionOption::V1 ? TVersionOption::V2 : TVersionOption::V1,
            c.spoken == TVersionOption::V1 ? "text" : "textMessage"};
        const app::LineAgain again = line.afterShapeRefusal(client, refusal);
        app::setLogEventListener(nullptr);

        EXPECT_EQ(again.sendAgain, c.sendAgain);
        EXPECT_EQ(client.VersionAPI(), c.after);
        if (c.fixed) {
            EXPECT_EQ(asks, asksBefore) << "a fixed line is never asked";
            EXPECT_TRUE(serverLines.empty());
            EXPECT_NE(again.note.find(c.said), std::string::npos) << again.note;
            EXPECT_NE(again.note.find(app::lineLabel(refusal.line)), std::string::npos)
                << "the note says what the server appears to speak: " << again.note;
            continue;
        }
        EXPECT_EQ(asks, asksBefore + 1);
        ASSERT_EQ(serverLines.size(), 1u) << "one server line for the change";
        const std::string why = serverLines[0].value("why").value_or("");
        EXPECT_EQ(why.rfind("perguntada de novo: ", 0), 0u) << why;
        const std::string told = why + " / " + again.note;
        EXPECT_NE(told.find(c.said), std::string::npos) << told;
        EXPECT_EQ(serverLines[0].value("dialect"), c.after == TVersionOption::V2 ? "V2" : "V1");
        EXPECT_EQ(serverLines[0].value("version"), c.asked.version);
        EXPECT_EQ(again.note.empty(), c.sendAgain);

        // Known now: the next request does not ask.
        line.prepare(client);
        EXPECT_EQ(asks, asksBefore + 1);
        EXPECT_EQ(client.VersionAPI(), c.after);
    }
}

}  // namespace
