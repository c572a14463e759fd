// Which refusals say that the request went out in the other server line's shapes (so the
// line is asked again), told apart from refusals of the message itself, on bodies as the
// 1.8 and 2.2 servers write them.
#include "app/dispatch/shape_refusal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "api/errors.h"
#include "app/dispatch/retry_rules.h"

namespace {

using evolution::TVersionOption;

// The error body of a 400, around the validator's (or the server's) message.
std::string refusal(const std::string& message) {
    return R"({"status":400,"error":"Bad Request","response":{"message":)" + message + "}}";
}

// The validator's refusal of a body that lacks these top-level members.
std::string lacking(std::initializer_list<const char*> members) {
    std::string list;
    for (const char* member : members) {
        list += std::string(list.empty() ? "" : ",") + R"("instance requires property \")" +
                member + R"(\"")";
    }
    return refusal("[[" + list + "]]");
}

struct RefusalCase {
    const char* what;
    TVersionOption spoken;  // the shapes the request went out in
    long status;
    std::string body;
    std::optional<TVersionOption> shown;  // the line the refusal shows; none: not a shape refusal
    const char* member;
};

const RefusalCase kCases[] = {
    // A 1.x body on a 2.x server.
    {"1.x text on 2.x", TVersionOption::V1, 400, lacking({"text"}), TVersionOption::V2, "text"},
    {"1.x document on 2.x", TVersionOption::V1, 400, lacking({"mediatype"}), TVersionOption::V2,
     "mediatype"},
    {"a member both lines require named first", TVersionOption::V1, 400,
     lacking({"number", "text"}), TVersionOption::V2, "text"},
    {"1.x settings on 2.x", TVersionOption::V1, 400, lacking({"rejectCall", "groupsIgnore"}),
     TVersionOption::V2, "rejectCall"},
    {"1.x location on 2.x", TVersionOption::V1, 400, lacking({"name", "latitude"}),
     TVersionOption::V2, "latitude"},
    // A 2.x body on a 1.x server.
    {"2.x text on 1.x", TVersionOption::V2, 400, lacking({"textMessage"}), TVersionOption::V1,
     "textMessage"},
    {"2.x document on 1.x", TVersionOption::V2, 400, lacking({"options", "mediaMessage"}),
     TVersionOption::V1, "mediaMessage"},
    // Refusals of the message, or of a request wrong in its own line.
    {"not on WhatsApp", TVersionOption::V1, 400,
     refusal(R"([{"exists":false,"jid":"5511987654321@s.whatsapp.net","number":"5511987654321"}])"),
     std::nullopt, ""},
    {"not on WhatsApp, 2.x", TVersionOption::V2, 400,
     refusal(R"([{"exists":false,"jid":"@s.whatsapp.net","number":""}])"), std::nullopt, ""},
    {"a member of the line spoken", TVersionOption::V2, 400, lacking({"text"}), std::nullopt, ""},
    {"a member of each line", TVersionOption::V1, 400, lacking({"textMessage", "text"}),
     std::nullopt, ""},
    {"a member nested in the line's own object", TVersionOption::V1, 400,
     refusal(R"([["instance.mediaMessage requires property \"mediatype\""]])"), std::nullopt, ""},
    {"a nested text", TVersionOption::V1, 400,
     refusal(R"([["instance.textMessage requires property \"text\""]])"), std::nullopt, ""},
    {"a member of the wrong type", TVersionOption::V1, 400,
     refusal(R"([["instance.number is not of a type(s) string"]])"), std::nullopt, ""},
    {"only members both lines require", TVersionOption::V2, 400, lacking({"number"}), std::nullopt,
     ""},
    {"a flat list, not the validator's", TVersionOption::V1, 400,
     refusal(R"(["instance requires property \"text\""])"), std::nullopt, ""},
    {"a plain message", TVersionOption::V1, 400,
     refusal(R"("Method not available on WhatsApp Baileys")"), std::nullopt, ""},
    {"a member name with a quote in it", TVersionOption::V1, 400,
     refusal(R"([["instance requires property \"te\"xt\""]])"), std::nullopt, ""},
    {"not JSON", TVersionOption::V1, 400, "instance requires property \"text\"", std::nullopt, ""},
    {"another status", TVersionOption::V1, 500, lacking({"text"}), std::nullopt, ""},
    {"no line spoken", TVersionOption::Unknown, 400, lacking({"textMessage"}), std::nullopt, ""},
};

TEST(ShapeRefusal, OnlyTheOtherLinesMembersAtTheTopShowTheOtherLine) {
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::optional<app::ShapeRefusal> found =
            app::shapeRefusal(c.status, c.body, c.spoken);
        ASSERT_EQ(found.has_value(), c.shown.has_value());
        if (!found) continue;
        EXPECT_EQ(found->line, *c.shown);
        EXPECT_EQ(found->member, c.member);
        const std::string reason = app::shapeRefusalReason(*found);
        EXPECT_NE(reason.find(std::string("\"") + c.member + "\""), std::string::npos) << reason;
        EXPECT_NE(reason.find(app::lineLabel(*c.shown)), std::string::npos) << reason;
    }
}

// The same cases through the failure table: a shape refusal is asked about, everything
// else a 400 was before (final).
TEST(ShapeRefusal, TheFailureTableAsksTheLineAgainForAShapeRefusalOnly) {
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto failure = std::make_exception_ptr(
            evolution::ProtocolError(c.status, "HTTP/1.1 " + std::to_string(c.status), c.body));
        EXPECT_TRUE(app::shapeRefusal(failure, c.spoken).has_value() == c.shown.has_value());
        const app::Verdict verdict = app::classify(failure, c.spoken);
        const app::Remedy expected = c.shown           ? app::Remedy::AskLineAgain
                                     : c.status == 400 ? app::Remedy::Final
                                                       : app::Remedy::LookUpFirst;
        EXPECT_EQ(std::string(app::remedyName(verdict.remedy)), app::remedyName(expected));
        // Without the line spoken nothing is told apart: as before, a 400 is final.
        if (c.status == 400) EXPECT_EQ(app::classify(failure).remedy, app::Remedy::Final);
    }
}

TEST(ShapeRefusal, AFailureThatIsNoRefusalShowsNoLine) {
    const auto transport = std::make_exception_ptr(evolution::TransportError("reset"));
    EXPECT_FALSE(app::shapeRefusal(transport, TVersionOption::V1));
    EXPECT_EQ(app::classify(transport, TVersionOption::V1).remedy, app::Remedy::LookUpFirst);
}

}  // namespace
