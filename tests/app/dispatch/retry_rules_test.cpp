// Which failures of a send are tried again, which are looked up first, and which are final.
#include "app/dispatch/retry_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "api/errors.h"

namespace {

using app::Remedy;

struct RuleCase {
    const char* what;
    std::exception_ptr failure;
    Remedy expected;
};

std::exception_ptr protocol(long status, const char* body = "") {
    return std::make_exception_ptr(
        evolution::ProtocolError(status, "HTTP/1.1 " + std::to_string(status), body));
}

template <typename Error, typename... Args>
std::exception_ptr error(Args&&... args) {
    return std::make_exception_ptr(Error(std::forward<Args>(args)...));
}

TEST(RetryRules, EveryFailureKindOfTheClientHasItsRemedy) {
    const char kConnectionClosed[] =
        R"({"status":500,"error":"Internal Server Error","response":{"message":"Connection Closed"}})";
    const char kNotOnWhatsApp[] =
        R"({"status":400,"error":"Bad Request","response":{"message":[{"exists":false,"jid":"1@s.whatsapp.net","number":"1"}]}})";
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
    for (const RuleCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const app::Verdict verdict = app::classify(c.failure);
        EXPECT_EQ(app::remedyName(verdict.remedy), std::string(app::remedyName(c.expected)));
        EXPECT_FALSE(verdict.why.empty());
    }
}

}  // namespace
