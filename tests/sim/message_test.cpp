// Sends and the other chat routes: each dialect's body shape is checked, answers carry the
// members the client reads, and the account's state and contacts decide the outcome.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using evolution_sim::Dialect;
using nlohmann::json;

// Posts requests to a running simulator and checks the status and the JSON members of its answers.
// Two tables, one of sends and one of refusals, start it in the dialect each case names; the tests
// on both dialects pick the body and the expected shape with v1(). Tests that follow a message
// send it first and use the id from the answer in later queries. Order matters there, because a
// status query itself moves the message on. The bodies defined at the top are shared constants, so
// a test that needs a variant changes its own copy.
const json kTextV1 = json::parse(
    R"({"number":"5511987654321","textMessage":{"text":"Olá \/ ação"},"options":{"delay":1200}})");
const json kTextV2 = json::parse(R"({"number":"5511987654321","text":"Olá","delay":1200})");
// The 1.x shape nests the file under "mediaMessage" and the delay under "options"; the 2.x shape
// below is flat and adds a mimetype. That difference is what the swapped-body cases rely on.
const json kMediaV1 =
    json::parse(R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
                R"("mediaMessage":{"mediatype":"document","fileName":"nota.pdf","caption":"Nota",)"
                R"("media":"JVBERi0xLjQK"}})");
const json kMediaV2 =
    json::parse(R"({"number":"5511987654321","mediatype":"document","mimetype":"application/pdf",)"
                R"("caption":"Nota","fileName":"nota.pdf","media":"JVBERi0xLjQK"})");
// The latitude has a fraction and the longitude is a whole number, so the 201 expected for this
// body covers both kinds of JSON number.
const json kLocationV1 = json::parse(
    R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
    R"("locationMessage":{"name":"Loja","address":"Rua A","latitude":-23.5505199,"longitude":45}})");
const json kLocationV2 = json::parse(
    R"({"number":"5511987654321","name":"Loja","address":"Rua A","latitude":-23.55,"longitude":45})");
// The sections are empty, and the send is still expected to succeed: the case tests the members'
// places, not the list's content.
const json kListV1 = json::parse(
    R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},"listMessage":)"
    R"({"title":"T","description":"D","buttonText":"B","footerText":"F","sections":[]}})");
const json kListV2 =
    json::parse(R"({"number":"5511987654321","title":"T","description":"D","buttonText":"B",)"
                R"("footerText":"F","sections":[]})");

// A case's words as a test name.
std::string testName(std::string name) {
    // GoogleTest takes only letters, digits and underscores in a parameter's name, so "v1 text"
    // becomes "v1_text". Two cases whose words differ only in punctuation would get the same name,
    // which GoogleTest rejects.
    for (char& ch : name) {
        // The cast is needed because isalnum is undefined for a negative char, which a non-ASCII
        // byte can be.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// One send and its expected outcome. The body is a pointer to one of the constants above, which
// must outlive the table; first_error is read for any status other than 201, so such a case must
// set it.
struct SendCase {
    const char* what;
    Dialect dialect;
    const char* path;
    const json* body;
    long status;
    const char* first_error;  // for a 400: the validator's first message
};

const SendCase kSends[] = {
    {"v1 text", Dialect::v1, "/message/sendText/tarvo", &kTextV1, 201, nullptr},
    {"v2 text", Dialect::v2, "/message/sendText/tarvo", &kTextV2, 201, nullptr},
    {"v2 text body on v1", Dialect::v1, "/message/sendText/tarvo", &kTextV2, 400,
     "instance requires property \"textMessage\""},
    {"v1 text body on v2", Dialect::v2, "/message/sendText/tarvo", &kTextV1, 400,
     "instance requires property \"text\""},
    {"v1 media", Dialect::v1, "/message/sendMedia/tarvo", &kMediaV1, 201, nullptr},
    {"v2 media", Dialect::v2, "/message/sendMedia/tarvo", &kMediaV2, 201, nullptr},
    {"v2 media body on v1", Dialect::v1, "/message/sendMedia/tarvo", &kMediaV2, 400,
     "instance requires property \"options\""},
    {"v1 media body on v2", Dialect::v2, "/message/sendMedia/tarvo", &kMediaV1, 400,
     "instance requires property \"mediatype\""},
    {"v1 location", Dialect::v1, "/message/sendLocation/tarvo", &kLocationV1, 201, nullptr},
    {"v2 location", Dialect::v2, "/message/sendLocation/tarvo", &kLocationV2, 201, nullptr},
    {"v2 location body on v1", Dialect::v1, "/message/sendLocation/tarvo", &kLocationV2, 400,
     "instance requires property \"options\""},
    {"v1 list", Dialect::v1, "/message/sendList/tarvo", &kListV1, 201, nullptr},
    {"v2 list", Dialect::v2, "/message/sendList/tarvo", &kListV2, 201, nullptr},
    {"v1 list body on v2", Dialect::v2, "/message/sendList/tarvo", &kListV1, 400,
     "instance requires property \"title\""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SendCase; without it a failure would print the struct's raw bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.what; }

class Sends : public SimTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(Sends, CheckTheBodyAndAnswerWithAKey) {
    const SendCase& c = GetParam();
    // The simulator is started in the test body because the dialect comes from the case.
    start(c.dialect);
    const Answer a = post_json(c.path, kTarvoKey, *c.body);
    // The body is printed on failure, and the test stops here, since the checks below depend on
    // which kind of answer came.
    ASSERT_EQ(a.status, c.status) << a.body;
    const json answer = a.json();
    if (c.status == 201) {
        EXPECT_EQ(answer["key"]["remoteJid"], "5511987654321@s.whatsapp.net");
        EXPECT_EQ(answer["key"]["fromMe"], true);
        const std::string id = answer["key"]["id"];
        // An id is "3EB0" followed by 16 more characters, 20 in all.
        EXPECT_TRUE(id.starts_with("3EB0") && id.size() == 20) << id;
        EXPECT_EQ(answer["status"], "PENDING");
        // Comparing the two truth values checks both lines at once: 1.x must give the time stamp
        // as a string, 2.x must not.
        EXPECT_TRUE(answer["messageTimestamp"].is_string() == (c.dialect == Dialect::v1));
    } else {
        EXPECT_EQ(answer["error"], "Bad Request");
        // The validator's messages are an array inside an array, so [0][0] is the first text of
        // the first list.
        EXPECT_EQ(answer["response"]["message"][0][0], c.first_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, Sends, ::testing::ValuesIn(kSends),
                         [](const auto& info) { return testName(info.param.what); });

// What each line's validator says, word for word as the real servers (1.8.2, 2.2.3) said it:
// a line names only the members its own schema requires.
struct ValidationCase {
    // One refused body and the whole list of messages expected for it. Body and messages are held
    // by value, so a case can build them in place.
    const char* what;
    Dialect dialect;
    const char* path;
    json body;
    json messages;
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.what; }

// The table copies some of the bodies above while it is being initialised, so it must stay below
// them in this file: objects in one file are initialised in the order they are defined. In the
// last case the delay is the string "1200" where the schema wants the integer 1200.
const ValidationCase kValidations[] = {
    {"empty text on v2", Dialect::v2, "/message/sendText/tarvo", json::object(),
     json::parse(R"([["instance requires property \"number\"",)"
                 R"("instance requires property \"text\""]])")},
    {"v1 text on v2", Dialect::v2, "/message/sendText/tarvo", kTextV1,
     json::parse(R"([["instance requires property \"text\""]])")},
    {"v2 text on v1", Dialect::v1, "/message/sendText/tarvo", kTextV2,
     json::parse(R"([["instance requires property \"textMessage\""]])")},
    {"empty media on v2", Dialect::v2, "/message/sendMedia/tarvo", json::object(),
     json::parse(R"([["instance requires property \"number\"",)"
                 R"("instance requires property \"mediatype\""]])")},
    {"v1 media on v2", Dialect::v2, "/message/sendMedia/tarvo", kMediaV1,
     json::parse(R"([["instance requires property \"mediatype\""]])")},
    {"v2 text with a quoted delay", Dialect::v2, "/message/sendText/tarvo",
     json::parse(R"({"number":"5511987654321","text":"Olá","delay":"1200"})"),
     json::parse(R"([["instance.delay is not of a type(s) integer"]])")},
};

class Validation : public SimTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, RefusesWithTheServersOwnWords) {
    const ValidationCase& c = GetParam();
    start(c.dialect);
    const Answer a = post_json(c.path, kTarvoKey, c.body);
    ASSERT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.json()["error"], "Bad Request");
    // The full nested array is compared, so an extra, missing or reordered message fails, where
    // the Sends cases look at the first one alone.
    EXPECT_EQ(a.json()["response"]["message"], c.messages) << a.body;
}

INSTANTIATE_TEST_SUITE_P(Sim, Validation, ::testing::ValuesIn(kValidations),
                         [](const auto& info) { return testName(info.param.what); });

TEST_P(BothDialects, SendingNeedsAnOpenConnection) {
    // The body is right for the line in use, so the 500 below comes from the connection's state
    // and not from validation.
    const json& text = v1() ? kTextV1 : kTextV2;
    for (const char* state : {"close", "connecting"}) {
        SCOPED_TRACE(state);
        // The answer is not checked here; if the state did not change, the send below would not
        // give the expected 500.
        post_json("/_sim/state/tarvo", kGlobalKey, json{{"state", state}});
        const Answer a = post_json("/message/sendText/tarvo", kTarvoKey, text);
        EXPECT_EQ(a.status, 500);
        EXPECT_EQ(a.json()["response"]["message"], "Connection Closed");
    }
}

TEST_P(BothDialects, SendingToANumberNotOnWhatsappFails) {
    json text = v1() ? kTextV1 : kTextV2;
    text["number"] = "1234567";
    const Answer a = post_json("/message/sendText/tarvo", kTarvoKey, text);
    EXPECT_EQ(a.status, 400);
    // Here the message list holds an object describing the number, not the nested array of texts
    // that the validator gives.
    EXPECT_EQ(a.json()["response"]["message"][0],
              json({{"exists", false}, {"jid", "1234567@s.whatsapp.net"}, {"number", "1234567"}}));
}

TEST_P(BothDialects, MediaMustBeAUrlOrBase64) {
    const struct {
        const char* media;
        // "QUJD" is a full group of four and "QUI=" one with its padding at the end, so both pass;
        // "QU=I" has the padding inside the group and is refused, as are empty text and text with
        // characters outside the alphabet.
        long status;
    } cases[] = {{"", 400},     {"não é base64", 400}, {"https://example.com/a.pdf", 201},
                 {"QUJD", 201}, {"QUI=", 201},         {"QU=I", 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        // A fresh copy per case. The conditional that follows yields a reference into this copy,
        // so the assignment changes the member in the place its line expects.
        json body = v1() ? kMediaV1 : kMediaV2;
        (v1() ? body["mediaMessage"]["media"] : body["media"]) = c.media;
        EXPECT_EQ(post_json("/message/sendMedia/tarvo", kTarvoKey, body).status, c.status);
    }
}

TEST_P(BothDialects, ABodyWithoutJsonContentTypeIsNotRead) {
    const json& text = v1() ? kTextV1 : kTextV2;
    // The final false leaves out the JSON content type while the body itself is valid. The
    // complaint about "number", which the body does contain, shows that it was treated as having
    // no members.
    const Answer a = send(Call{"POST", "/message/sendText/tarvo", kTarvoKey, text.dump(), false});
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json()["response"]["message"][0][0], "instance requires property \"number\"");
}

TEST_P(BothDialects, ButtonsExistOnlyOnTheSecondLine) {
    json buttons =
        json::parse(R"({"number":"5511987654321","title":"T","description":"D","thumbnailUrl":"",)"
                    R"("footer":"F","buttons":[{"type":"reply","displayText":"Sim","id":"1"}],)"
                    R"("options":{"delay":1200}})");
    // The same body goes to both lines. On 1.x the refusal is a plain string at message[0], not a
    // validator's nested list, and the test ends there.
    Answer a = post_json("/message/sendButtons/tarvo", kTarvoKey, buttons);
    if (v1()) {
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.json()["response"]["message"][0], "Method not available on WhatsApp Baileys");
        return;
    }
    EXPECT_EQ(a.status, 201) << a.body;
    // Only the capital letter changes, which shows that the enum is matched by case.
    buttons["buttons"][0]["type"] = "Reply";
    a = post_json("/message/sendButtons/tarvo", kTarvoKey, buttons);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.json()["response"]["message"][0][0],
              "instance.buttons[0].type is not one of enum values: reply,copy,url,call,pix");
}

TEST_P(BothDialects, CallOfferExistsOnlyOnTheSecondLine) {
    const Answer a = post_json("/call/offer/tarvo", kTarvoKey,
                               json{{"number", "5511987654321"}, {"callDuration", 3}});
    // 404 on 1.x means the route itself is absent, unlike the buttons route, which is there but
    // answers 400.
    EXPECT_EQ(a.status, v1() ? 404 : 201);
    if (!v1()) {
        // The empty default makes a missing "id" fail this check instead of raising an exception.
        EXPECT_FALSE(a.json().value("id", "").empty());
    }
}

TEST_P(BothDialects, DeliveryStatusAdvancesWithEachQuery) {
    const std::string id = post_json("/message/sendText/tarvo", kTarvoKey, v1() ? kTextV1 : kTextV2)
                               .json()["key"]["id"];
    // The JSON library reads a list of pairs that start with a string as an object, so "where"
    // becomes an object with two members. Page and offset are sent because the 2.x line refuses
    // the query without a page.
    const json query{{"where", {{"remoteJid", "5511987654321@s.whatsapp.net"}, {"id", id}}},
                     {"page", 1},
                     {"offset", 10}};
    // READ stands twice because it is the last step: the fourth query finds nothing further to
    // move to.
    const char* expected[] = {"SERVER_ACK", "DELIVERY_ACK", "READ", "READ"};
    for (size_t n = 0; n < std::size(expected); ++n) {
        const json records = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, query).json();
        ASSERT_TRUE(records.is_array());
        // Each query adds one record until there are three: for n = 0, 1, 2, 3 the sizes are 1, 2,
        // 3, 3.
        EXPECT_EQ(records.size(), std::min<size_t>(n + 1, 3));
        // 1.8.2 with a database answers newest first, 2.x oldest first.
        const json& newest = v1() ? records.front() : records.back();
        EXPECT_EQ(newest["status"], expected[n]);
        EXPECT_EQ(newest[v1() ? "id" : "keyId"], id) << "1.x records carry the message id as id";
    }
    json other = query;
    other["where"]["id"] = "3EB0000000000000000";
    // An id that was never sent gives an empty array, not an error.
    EXPECT_EQ(post_json("/chat/findStatusMessage/tarvo", kTarvoKey, other).json(), json::array());
}

// The message store each line keeps: 1.x answers an array of the stored messages, 2.x a page
// of them, newest first; each message holds its key, text and time stamp.
TEST_P(BothDialects, FindMessagesAnswersWhatWasSentToANumber) {
    const std::string id = post_json("/message/sendText/tarvo", kTarvoKey, v1() ? kTextV1 : kTextV2)
                               .json()["key"]["id"];
    // The media goes after the text, and the record positions checked below depend on that order.
    post_json("/message/sendMedia/tarvo", kTarvoKey, v1() ? kMediaV1 : kMediaV2);
    // The doubled braces around "key" make an object of one pair; with single ones the library
    // would build an array of the name and its value.
    const json query{
        {"where", {{"key", {{"remoteJid", "5511987654321@s.whatsapp.net"}, {"fromMe", true}}}}}};
    const Answer a = post_json("/chat/findMessages/tarvo", kTarvoKey, query);
    ASSERT_EQ(a.status, 200) << a.body;
    // json() parses the body anew at each call and returns a temporary, so the records are copied
    // out before references to them are taken.
    const json records = v1() ? a.json() : a.json()["messages"]["records"];
    ASSERT_EQ(records.size(), 2u) << a.body;
    const json& text = v1() ? records[0] : records[1];  // 2.x: newest first
    EXPECT_EQ(text["key"]["id"], id);
    EXPECT_EQ(text["key"]["remoteJid"], "5511987654321@s.whatsapp.net");
    // Stored messages have a numeric time stamp on both lines, although a 1.x send answers with a
    // string.
    EXPECT_TRUE(text["messageTimestamp"].is_number());
    const json& media = v1() ? records[1] : records[0];
    EXPECT_EQ(media["message"]["documentMessage"]["caption"], "Nota");
    if (!v1()) EXPECT_EQ(a.json()["messages"]["total"], 2);

    // The same query for a number nothing was sent to must find nothing, which proves that the
    // filter is applied.
    json other = query;
    other["where"]["key"]["remoteJid"] = "5511900000000@s.whatsapp.net";
    const Answer none = post_json("/chat/findMessages/tarvo", kTarvoKey, other);
    EXPECT_EQ(v1() ? none.json() : none.json()["messages"]["records"], json::array());
}

// Runs a 1.x simulator with its message store turned off, through the function handed to start.
class WithoutMessageStore : public SimTest {
protected:
    void SetUp() override {
        start(Dialect::v1, [](evolution_sim::Options& o) { o.message_store = false; });
    }
};

TEST_F(WithoutMessageStore, A1xServerWithoutADatabaseAnswersNothingWhateverWasSent) {
    // The send must succeed first; otherwise the empty array below would prove nothing.
    ASSERT_EQ(post_json("/message/sendText/tarvo", kTarvoKey, kTextV1).status, 201);
    const Answer a =
        post_json("/chat/findMessages/tarvo", kTarvoKey, json{{"where", json::object()}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json(), json::array());
}

TEST_P(BothDialects, AStatusGivenThroughTheControlRouteEndsTheRecords) {
    const std::string id = post_json("/message/sendText/tarvo", kTarvoKey, v1() ? kTextV1 : kTextV2)
                               .json()["key"]["id"];
    const json query{{"where", {{"remoteJid", "5511987654321@s.whatsapp.net"}, {"id", id}}},
                     {"page", 1},
                     {"offset", 10}};
    // This first query brings the message to its first step. The next one would give two records
    // by itself; the status set in between adds PLAYED as the third.
    EXPECT_EQ(post_json("/chat/findStatusMessage/tarvo", kTarvoKey, query).json()[0]["status"],
              "SERVER_ACK");
    const Answer set =
        post_json("/_sim/message-status", kGlobalKey, json{{"id", id}, {"status", "PLAYED"}});
    EXPECT_EQ(set.status, 200);
    json records = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, query).json();
    ASSERT_EQ(records.size(), 3u) << "the steps seen so far, then the given status";
    if (v1()) std::reverse(records.begin(), records.end());  // newest first there
    EXPECT_EQ(records[1]["status"], "DELIVERY_ACK");
    EXPECT_EQ(records.back()["status"], "PLAYED");
    EXPECT_EQ(records.back()[v1() ? "id" : "keyId"], id);

    // Three refusals of the control route: an id that was never sent gives 404, a missing status
    // 400, and the instance's key in place of the global one 401.
    EXPECT_EQ(post_json("/_sim/message-status", kGlobalKey,
                        json{{"id", "3EB0000000000000000"}, {"status", "READ"}})
                  .status,
              404);
    EXPECT_EQ(post_json("/_sim/message-status", kGlobalKey, json{{"id", id}}).status, 400);
    EXPECT_EQ(
        post_json("/_sim/message-status", kTarvoKey, json{{"id", id}, {"status", "READ"}}).status,
        401);
}

TEST_P(BothDialects, TypebotStartAnswersEmptyWithoutASession) {
    json body{{"url", "https://typebot.example"},
              {"typebot", "fluxo"},
              {"remoteJid", "5511987654321@s.whatsapp.net"},
              {"startSession", false},
              {"variables", json::array()}};
    Answer a = post_json("/typebot/start/tarvo", kTarvoKey, body);
    EXPECT_EQ(a.status, 200);
    // The raw text is checked because an empty body is not JSON and json() would only give a
    // discarded value.
    EXPECT_TRUE(a.body.empty());
    body["startSession"] = true;
    a = post_json("/typebot/start/tarvo", kTarvoKey, body);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json()["typebot"]["typebot"], "fluxo");
}

TEST_P(BothDialects, ProfilePicturesPointAtARealJpeg) {
    const json known = post_json("/chat/fetchProfilePictureUrl/tarvo", kTarvoKey,
                                 json{{"number", "5511987654321"}})
                           .json();
    EXPECT_EQ(known["wuid"], "5511987654321@s.whatsapp.net");
    const std::string url = known["profilePictureUrl"];
    // The picture's address must lead back to this simulator, on the port it listens on; with this
    // prefix removed, the rest is a path that get can take.
    const std::string prefix = "https://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    const Answer picture = get(url.substr(prefix.size()), "");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.content_type, "image/jpeg");
    // A JPEG starts with the bytes FF D8 FF and ends with the end-of-image marker FF D9, so a
    // truncated body fails too.
    EXPECT_TRUE(picture.body.starts_with("\xFF\xD8\xFF") && picture.body.ends_with("\xFF\xD9"));

    for (const char* none : {"1234567", "5521912345678"}) {  // not on WhatsApp; no picture set
        SCOPED_TRACE(none);
        const json answer =
            post_json("/chat/fetchProfilePictureUrl/tarvo", kTarvoKey, json{{"number", none}})
                .json();
        EXPECT_TRUE(answer["profilePictureUrl"].is_null());
    }
}

TEST_P(BothDialects, ContactsAndNumbersComeFromTheAddressBook) {
    const json contacts =
        post_json("/chat/findContacts/tarvo", kTarvoKey, json{{"where", json::object()}}).json();
    ASSERT_TRUE(contacts.is_array());
    ASSERT_FALSE(contacts.empty());
    // The contact's JID is under "id" on 1.x and under "remoteJid" on 2.x.
    EXPECT_EQ(contacts[0][v1() ? "id" : "remoteJid"], "5511987654321@s.whatsapp.net");
    EXPECT_EQ(contacts[0]["pushName"], "Maria Souza");

    const json numbers = post_json("/chat/whatsappNumbers/tarvo", kTarvoKey,
                                   json{{"numbers", {"5511987654321", "123", ""}}})
                             .json();
    // One answer per number asked, in the same order: the unknown "123" and the empty text keep
    // their places instead of being dropped.
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0]["exists"], true);
    EXPECT_EQ(numbers[0]["jid"], "5511987654321@s.whatsapp.net");
    EXPECT_EQ(numbers[1]["exists"], false);
    EXPECT_EQ(numbers[2]["number"], "");

    const json profile = post_json("/chat/fetchProfile/tarvo", kTarvoKey,
                                   json{{"number", "5511987654321@s.whatsapp.net"}})
                             .json();
    EXPECT_EQ(profile["wuid"], "5511987654321@s.whatsapp.net");
    EXPECT_EQ(profile["name"], "Maria Souza");
    EXPECT_TRUE(profile["picture"].is_string());
}

TEST_P(BothDialects, GroupsNeedTheParticipantsQuery) {
    const Answer missing = get("/group/fetchAllGroups/tarvo", kTarvoKey);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.json()["response"]["message"][0],
              "The getParticipants needs to be informed in the query");

    const json groups = get("/group/fetchAllGroups/tarvo?getParticipants=false", kTarvoKey).json();
    ASSERT_TRUE(groups.is_array());
    ASSERT_GE(groups.size(), 2u);
    for (const char* member : {"id", "subject", "subjectOwner", "subjectTime", "pictureUrl", "size",
                               "creation", "owner", "desc", "descId", "restrict", "announce"}) {
        EXPECT_TRUE(groups[0].contains(member)) << member;
    }
    EXPECT_FALSE(groups[0].contains("participants"));

    // The id comes from the list just read, so both routes must agree: the number of participants
    // has to equal the "size" the list gave for that group.
    const std::string jid = groups[0]["id"];
    const json members =
        get("/group/participants/tarvo?groupJid=" + jid, kTarvoKey).json()["participants"];
    ASSERT_EQ(members.size(), groups[0]["size"].get<size_t>());
    EXPECT_EQ(members[0]["admin"], "superadmin");
    // A member without admin rights has a null "admin", not a missing one.
    EXPECT_TRUE(members.back()["admin"].is_null());
    // Leaving out the group's JID is a bad request, while a JID that matches no group is not
    // found.
    EXPECT_EQ(get("/group/participants/tarvo", kTarvoKey).status, 400);
    EXPECT_EQ(get("/group/participants/tarvo?groupJid=1@g.us", kTarvoKey).status, 404);
}

}  // namespace
// The 2.x line's status query needs its page; the 1.x line takes the bare "where". A test
// holds a message at a step (not delivered) and then moves it on.
TEST_P(BothDialects, StatusQueryWithoutPageAndAStepHeldByTheControlRoute) {
    const std::string id = post_json("/message/sendText/tarvo", kTarvoKey, v1() ? kTextV1 : kTextV2)
                               .json()["key"]["id"];
    const json bare{{"where", {{"remoteJid", "5511987654321@s.whatsapp.net"}, {"id", id}}}};
    const Answer a = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, bare);
    // On 2.x the missing page gives a 500, not a validator's 400. On 1.x this query succeeds.
    EXPECT_EQ(a.status, v1() ? 200 : 500) << a.body;

    json paged = bare;
    paged["page"] = 1;
    paged["offset"] = 10;
    // Sets the message back to, or holds it at, its first step, so the three queries below must
    // each return one record instead of 1, 2 and 3.
    ASSERT_EQ(
        post_json("/_sim/message-status", kGlobalKey, json{{"id", id}, {"status", "SERVER_ACK"}})
            .status,
        200);
    for (int n = 0; n < 3; ++n) {
        const json held = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, paged).json();
        ASSERT_EQ(held.size(), 1u) << held.dump();
        EXPECT_EQ(held.back()["status"], "SERVER_ACK");
    }
    post_json("/_sim/message-status", kGlobalKey, json{{"id", id}, {"status", "READ"}});
    json read = post_json("/chat/findStatusMessage/tarvo", kTarvoKey, paged).json();
    // Moving from SERVER_ACK straight to READ still lists the step between them, which makes three
    // records.
    ASSERT_EQ(read.size(), 3u);
    if (v1()) std::reverse(read.begin(), read.end());  // newest first there
    EXPECT_EQ(read[1]["status"], "DELIVERY_ACK");
    EXPECT_EQ(read.back()["status"], "READ");
}

}  // namespace sim_test
