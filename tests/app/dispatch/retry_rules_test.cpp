// Which failures of a send are tried again, which are looked up first, and which are final.
#include "app/dispatch/retry_rules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <vector>

#include "api/errors.h"
#include "app/dispatch/desk_condition.h"
#include "app/dispatch/shape_refusal.h"
#include "texts/english_words.h"

namespace {

using app::Remedy;

// Pairs kinds of send failure with the Remedy app::classify must give, then checks the language of
// the reasons. everyFailureKind() is the shared table: the first test reads the remedy from it and
// the second the reason, so a row added there is covered by both. The second test also gathers
// reasons made outside the table, by a refusal in the other line's schema and by the queue hold,
// and runs them through the same check.
struct RuleCase {
    const char* what;
    std::exception_ptr failure;
    Remedy expected;
};

// The body is empty by default because many rows are decided by the status alone; a 400 or a 500
// passes one when its content matters.
std::exception_ptr protocol(long status, const char* body = "") {
    return std::make_exception_ptr(
        evolution::ProtocolError(status, "HTTP/1.1 " + std::to_string(status), body));
}

// Error comes first so that a caller names only the exception type and the constructor arguments
// are deduced.
template <typename Error, typename... Args>
std::exception_ptr error(Args&&... args) {
    return std::make_exception_ptr(Error(std::forward<Args>(args)...));
}

std::vector<RuleCase> everyFailureKind() {
    // With this body a 500 is Retry; the 500 whose message is "falhou" is LookUpFirst. The text
    // decides, not the status.
    const char kConnectionClosed[] =
        R"({"status":500,"error":"Internal Server Error","response":{"message":"Connection Closed"}})";
    const char kNotOnWhatsApp[] =
        R"({"status":400,"error":"Bad Request","response":{"message":[{"exists":false,"jid":"1@s.whatsapp.net","number":"1"}]}})";
    // The transport rows show the dividing line: NotSent may simply be repeated, while Unknown may
    // already have been delivered, so a blind repeat could send the message twice. 401, 403 and
    // 404 go to Desk, since they concern the key or the instance rather than one message.
    const RuleCase kCases[] = {
        {"connection refused, no name, TLS refused",
         error<evolution::TransportError>("refused", evolution::Delivery::NotSent), Remedy::Retry},
        {"reset or time-out after the request left",
         error<evolution::TransportError>("reset", evolution::Delivery::Unknown),
         Remedy::LookUpFirst},
        {"not on WhatsApp", protocol(400, kNotOnWhatsApp), Remedy::Final},
        {"validation", protocol(400, R"({"response":{"message":[["instance requires"]]}})"),
         Remedy::Final},
        {"key refused", protocol(401), Remedy::Desk},
        {"forbidden", protocol(403), Remedy::Desk},
        {"no such instance", protocol(404), Remedy::Desk},
        {"request time-out", protocol(408), Remedy::Retry},
        {"too many requests", protocol(429), Remedy::Retry},
        {"instance not connected", protocol(500, kConnectionClosed), Remedy::Retry},
        {"other server error", protocol(500, R"({"response":{"message":["falhou"]}})"),
         Remedy::LookUpFirst},
        {"bad gateway", protocol(502), Remedy::LookUpFirst},
        {"unavailable", protocol(503), Remedy::Retry},
        {"gateway time-out", protocol(504), Remedy::LookUpFirst},
        {"a redirect", protocol(302), Remedy::Final},
        {"other refusal", protocol(422), Remedy::Final},
        {"not JSON / wrong type", error<evolution::TypeError>("not an object"),
         Remedy::LookUpFirst},
        {"no message id", error<evolution::LookupError>("key"), Remedy::LookUpFirst},
        {"document unreadable now", error<evolution::FileError>("locked"), Remedy::Retry},
        {"anything else", error<std::runtime_error>("?"), Remedy::Final},
    };
    return {std::begin(kCases), std::end(kCases)};
}

TEST(RetryRules, EveryFailureKindOfTheClientHasItsRemedy) {
    for (const RuleCase& c : everyFailureKind()) {
        SCOPED_TRACE(c.what);
        const app::Verdict verdict = app::classify(c.failure);
        // Names are compared instead of enum values so that a failure prints a readable word; the
        // std::string makes it a comparison of text, not of pointers.
        EXPECT_EQ(app::remedyName(verdict.remedy), std::string(app::remedyName(c.expected)));
        EXPECT_FALSE(verdict.why.empty());
    }
}

// The reason each rule gives is written in the log for support, after `why=`: in
// Portuguese, as is what the queue hold and a refusal in the other API version's request
// schema add to it.
TEST(RetryRules, EveryReasonTheLogGivesIsInPortuguese) {
    std::vector<std::pair<std::string, std::string>> reasons;
    for (const RuleCase& c : everyFailureKind()) {
        reasons.emplace_back(c.what, app::classify(c.failure).why);
    }
    // Lacks the top-level member "text". Classified with V1 as the line spoken, it gives
    // AskLineAgain, whereas the table's validation refusal, classified without a line, is Final.
    const char kOtherLine[] =
        R"({"status":400,"error":"Bad Request","response":{"message":[["instance requires property \"text\""]]}})";
    const app::Verdict otherLine =
        app::classify(protocol(400, kOtherLine), evolution::TVersionOption::V1);
    EXPECT_EQ(otherLine.remedy, Remedy::AskLineAgain);
    reasons.emplace_back("refused in the other line's schema", otherLine.why);
    reasons.emplace_back("the refusal's reason",
                         app::shapeRefusalReason({evolution::TVersionOption::V2, "text"}));
    for (const long status : {401L, 403L, 404L}) {
        reasons.emplace_back("a queue hold on " + std::to_string(status),
                             app::refusedSendFault(status, "recusada").why);
    }
    auto now = std::chrono::steady_clock::now();
    // The desk reads `now` by reference, so adding five seconds below moves its time without
    // sleeping.
    app::DeskCondition desk{[&] { return now; }};
    desk.raise(app::refusedSendFault(401, "recusada"), std::chrono::seconds(1));
    now += std::chrono::seconds(5);
    reasons.emplace_back("the queue hold's end", desk.endReason(std::chrono::seconds(5)));
    for (const auto& [what, why] : reasons) {
        EXPECT_FALSE(why.empty()) << what;
        // englishIn returns the English it finds, so an empty result is a pass and anything else
        // is printed beside the reason.
        EXPECT_EQ(shown::englishIn(why), "") << what << ": " << why;
    }
}

}  // namespace
