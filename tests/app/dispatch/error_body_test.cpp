// Decisions taken on a server's answer read its parsed JSON: the same body written compactly,
// with spaces after the separators, or pretty-printed over several lines is classified
// alike (a proxy or another server build re-formatting the JSON changes nothing), and a
// string that only holds the words somewhere else is not taken for them.
#include "app/dispatch/error_body.h"

#include <gtest/gtest.h>

#include <string>

#include "api/errors.h"
#include "app/dispatch/connection_watch.h"
#include "app/dispatch/refusal_words.h"
#include "app/dispatch/retry_rules.h"

namespace {

struct Body {
    const char* what;
    std::string text;
};

// One body three ways.
std::vector<Body> threeWays(const std::string& compact, const std::string& spaced,
                            const std::string& pretty) {
    return {{"compact", compact}, {"with spaces", spaced}, {"pretty-printed", pretty}};
}

const std::vector<Body> kNotOnWhatsApp = threeWays(
    R"({"status":400,"error":"Bad Request","response":{"message":[{"exists":false,"jid":"5511987654320@s.whatsapp.net","number":"5511987654320"}]}})",
    R"({"status": 400, "error": "Bad Request", "response": {"message": [{"exists": false, "jid": "5511987654320@s.whatsapp.net", "number": "5511987654320"}]}})",
    "{\n  \"status\": 400,\n  \"error\": \"Bad Request\",\n  \"response\": {\n    \"message\": [\n"
    "      {\n        \"exists\": false,\n        \"jid\": \"5511987654320@s.whatsapp.net\",\n"
    "        \"number\": \"5511987654320\"\n      }\n    ]\n  }\n}\n");

const std::vector<Body> kConnectionClosed = threeWays(
    R"({"status":500,"error":"Internal Server Error","response":{"message":"Connection Closed"}})",
    R"({"status": 500, "error": "Internal Server Error", "response": {"message": "Connection Closed"}})",
    "{\n\t\"status\": 500,\n\t\"error\": \"Internal Server Error\",\n\t\"response\": {\n"
    "\t\t\"message\": \"Connection Closed\"\n\t}\n}");

std::exception_ptr refused(long status, const std::string& body) {
    return std::make_exception_ptr(
        evolution::ProtocolError(status, "HTTP/1.1 " + std::to_string(status) + " X", body));
}

TEST(ErrorBodies, NotOnWhatsAppIsToldAlikeHoweverTheBodyIsWritten) {
    for (const Body& body : kNotOnWhatsApp) {
        SCOPED_TRACE(body.what);
        EXPECT_TRUE(app::saysNotOnWhatsApp(body.text));
        const std::string words =
            app::refusalInWords(refused(400, body.text), {"5511987654320", 12, {}});
        EXPECT_EQ(words,
                  "O número 5511987654320 (registro 12) não tem WhatsApp: confira o telefone do "
                  "cliente");
        EXPECT_EQ(app::classify(refused(400, body.text)).remedy, app::Remedy::Final);
    }
}

TEST(ErrorBodies, ConnectionClosedIsABlindRetryHoweverTheBodyIsWritten) {
    for (const Body& body : kConnectionClosed) {
        SCOPED_TRACE(body.what);
        EXPECT_TRUE(app::saysConnectionClosed(body.text));
        EXPECT_EQ(app::classify(refused(500, body.text)).remedy, app::Remedy::Retry);
    }
}

// The words elsewhere in the body are not the server's message: a 500 may have gone out.
TEST(ErrorBodies, TheWordsElsewhereInTheBodyAreNotTheMessage) {
    const Body kOthers[] = {
        {"in another member",
         R"({"status":500,"error":"Connection Closed","response":{"message":"Internal error"}})"},
        {"inside a longer message",
         R"({"status":500,"response":{"message":"upstream: Connection Closed by peer; retried"}})"},
        {"not JSON", "<html>Connection Closed</html>"},
        {"exists false as text of a message",
         R"({"status":400,"response":{"message":["\"exists\":false"]}})"},
    };
    for (const Body& body : kOthers) {
        SCOPED_TRACE(body.what);
        EXPECT_FALSE(app::saysConnectionClosed(body.text));
        EXPECT_FALSE(app::saysNotOnWhatsApp(body.text));
    }
    EXPECT_EQ(app::classify(refused(500, kOthers[0].text)).remedy, app::Remedy::LookUpFirst);
    EXPECT_EQ(app::classify(refused(500, kOthers[1].text)).remedy, app::Remedy::LookUpFirst);
    const std::string words = app::refusalInWords(refused(400, kOthers[3].text), {"55119", 1, {}});
    EXPECT_EQ(words.find("não tem WhatsApp"), std::string::npos) << words;
}

// The state word is compared whole, in any letter case.
TEST(ErrorBodies, TheConnectionStateIsOpenOnlyWhenItsWordIsOpen) {
    const struct {
        const char* state;
        bool open;
    } kStates[] = {
        {"open", true},        {"OPEN", true},      {"Open", true},
        {"connecting", false}, {"close", false},    {"opening", false},
        {"not open", false},   {"reopened", false}, {"", false},
    };
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(app::stateIsOpen(c.state), c.open);
    }
}

}  // namespace
