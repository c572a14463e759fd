// Looking a message up in the server's store: what each line answers, and when the answer
// cannot tell a message that never went out from one the server did not keep.
#include "message_lookup.h"

#include <gtest/gtest.h>

#include "client_on_server.h"
#include "errors.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::expectWire;
using testing::kInstanceKey;

// A fixed time in seconds. The rows give their timestamps as offsets from it, so no case depends
// on the real clock.
constexpr std::int64_t kSentAt = 1765800000;
// The form that "(11) 98765-4321" must take: digits only, 55 in front and the server suffix
// behind.
const std::string kJid = "5511987654321@s.whatsapp.net";

// Builds one stored record as JSON text. message is inserted as raw JSON and must be a complete
// value, while id and jid go between quotes without escaping.
std::string stored(const std::string& id, const std::string& jid, const std::string& message,
                   std::int64_t timestamp) {
    return R"({"key":{"remoteJid":")" + jid + R"(","fromMe":true,"id":")" + id +
           R"("},"message":)" + message + R"(,"messageTimestamp":)" + std::to_string(timestamp) +
           "}";
}

struct LookupCase {
    const char* what;
    std::string answer;
    LookupAnswer expected;
    // The id the lookup must return, empty unless the message is found.
    const char* id;
};

TEST(MessageLookup, FindsTheMessageByNumberTextAndTime) {
    const std::string text = R"({"extendedTextMessage":{"text":"Olá"}})";
    const std::string conversation = R"({"conversation":"Olá"})";
    const std::string caption = R"({"documentMessage":{"caption":"Olá","fileName":"a.pdf"}})";
    // Records arrive either in a bare array or under messages.records. An empty records list
    // proves absence, but an empty bare array does not, hence CannotTell. A bare array that holds
    // only other messages still answers NotFound. A record 60 seconds early is accepted, and one
    // 60 seconds beyond kClockMarginS is taken for an older message.
    const LookupCase kCases[] = {
        {"1.x, stored", "[" + stored("A1", kJid, text, kSentAt + 1) + "]", LookupAnswer::Found,
         "A1"},
        {"1.x, a document's caption", "[" + stored("A2", kJid, caption, kSentAt) + "]",
         LookupAnswer::Found, "A2"},
        {"2.x, stored",
         R"({"messages":{"total":1,"pages":1,"currentPage":1,"records":[)" +
             stored("B1", kJid, conversation, kSentAt + 5) + "]}}",
         LookupAnswer::Found, "B1"},
        {"another text", "[" + stored("C1", kJid, R"({"conversation":"Oi"})", kSentAt) + "]",
         LookupAnswer::NotFound, ""},
        {"an older message with the same text",
         "[" + stored("C2", kJid, text, kSentAt - kClockMarginS - 60) + "]", LookupAnswer::NotFound,
         ""},
        {"a server clock a minute behind", "[" + stored("C3", kJid, text, kSentAt - 60) + "]",
         LookupAnswer::Found, "C3"},
        {"2.x, nothing stored",
         R"({"messages":{"total":0,"pages":0,"currentPage":1,"records":[]}})",
         LookupAnswer::NotFound, ""},
        {"1.x, nothing: no database, or nothing sent", "[]", LookupAnswer::CannotTell, ""},
    };
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ClientOnServer t;
        // The reply has to be in place before the lookup, which sends its request during the call.
        t.server.reply({200, c.answer});
        const SentLookup found = findSentMessage(t.api, "(11) 98765-4321", "Olá", kSentAt);
        EXPECT_EQ(static_cast<int>(found.answer), static_cast<int>(c.expected));
        EXPECT_EQ(found.messageId, c.id);
        // The request filters by jid and fromMe only, so text and time are matched afterwards
        // against the records in the answer.
        expectWire(
            t.server.lastRequest(),
            {"POST", "/chat/findMessages/loja", kInstanceKey,
             R"({"where":{"key":{"remoteJid":"5511987654321@s.whatsapp.net","fromMe":true}},)"
             R"("page":1,"offset":100})"});
    }
}

// The server stores a customer of area code 31 or more under its own JID, without the ninth
// digit: the store is asked under both, and the message is found.
TEST(MessageLookup, ABrazilianNumberIsLookedForUnderTheServersJidToo) {
    const std::string text = R"({"conversation":"Olá"})";
    ClientOnServer t;
    t.server.reply({200, R"({"messages":{"total":0,"pages":0,"currentPage":1,"records":[]}})"});
    t.server.reply({200, R"({"messages":{"total":1,"pages":1,"currentPage":1,"records":[)" +
                             stored("D1", "553187654321@s.whatsapp.net", text, kSentAt) + "]}}"});
    const SentLookup found = findSentMessage(t.api, "(31) 98765-4321", "Olá", kSentAt);
    EXPECT_EQ(static_cast<int>(found.answer), static_cast<int>(LookupAnswer::Found));
    EXPECT_EQ(found.messageId, "D1");
    ASSERT_EQ(t.server.requestCount(), 2u);
    EXPECT_NE(t.server.requests()[0].body.find("5531987654321@"), std::string::npos);
    EXPECT_NE(t.server.requests()[1].body.find("553187654321@"), std::string::npos);

    ClientOnServer none;  // neither holds it: not found, after both were asked
    none.server.reply({200, "[]"});
    none.server.reply(
        {200, "[" +
                  stored("D2", "553187654321@s.whatsapp.net", R"({"conversation":"Oi"})", kSentAt) +
                  "]"});
    EXPECT_EQ(static_cast<int>(findSentMessage(none.api, "(31) 98765-4321", "Olá", kSentAt).answer),
              static_cast<int>(LookupAnswer::NotFound));
}

// Errors pass through to the caller and are not turned into CannotTell, which is reserved for an
// answer that arrived but proves nothing.
TEST(MessageLookup, AFailureIsTheClientsOwnKind) {
    ClientOnServer t;
    t.server.reply({500, R"({"status":500,"response":{"message":["falhou"]}})"});
    EXPECT_THROW(findSentMessage(t.api, "11987654321", "Olá", kSentAt), ProtocolError);
    // Valid JSON with status 200, but a string can hold no records, so the failure is one of type
    // and not of protocol.
    t.server.reply({200, R"("text")"});
    EXPECT_THROW(findSentMessage(t.api, "11987654321", "Olá", kSentAt), TypeError);
}

}  // namespace
}  // namespace evolution
