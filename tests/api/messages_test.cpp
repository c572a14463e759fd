// Text and media sends and the delivery status, over the wire.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client_on_server.h"
#include "errors.h"
#include "failures.h"
#include "json.h"
#include "temp_dir.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::expectFailure;
using testing::expectWire;
using testing::Failure;
using testing::kInstanceKey;
using testing::Reply;
using testing::TempDir;
using testing::Wire;

// The sends return key.id, so each test that queues this reply and looks at the result expects
// "3EB0A1".
constexpr const char* kSent =
    R"({"key":{"remoteJid":"5511987654321@s.whatsapp.net","fromMe":true,"id":"3EB0A1"},"status":"PENDING"})";

// Runs the three kinds of send through both dialects and compares the whole request, so a change
// in member order, escaping or nesting shows up here. V1 nests the content under textMessage or
// mediaMessage and puts the delay under options. V2 keeps everything at the top level, and only
// its text body carries a delay.
TEST(MessagesWire, EachSendInEachDialect) {
    TempDir files;
    // Eight bytes split into 3 + 3 + 2, so the base64 form has one "=" of padding, and "?" as the
    // sixth byte yields a "/". That slash must appear as "\/" in the JSON body. The blank in the
    // name must reach fileName unchanged.
    const std::string pdf = files.write("nota fiscal.pdf", "hello?>>");  // base64 aGVsbG8/Pj4=
    const std::string text = "Olá, ação a/b\n*negrito* \"citação\"\t\\";
    // This is a raw string, so its backslashes are literally on the wire. Slash, newline, quote,
    // tab and backslash are escaped, while the accented letters stay as plain UTF-8 and the
    // asterisks are untouched.
    const std::string textOnWire = R"(Olá, ação a\/b\n*negrito* \"citação\"\t\\)";
    const struct {
        const char* name;
        TVersionOption dialect;
        std::function<std::string(TApiVaVovazo&)> call;
        std::string body;
    } cases[] = {
        {"text V1", TVersionOption::V1,
         [&](TApiVaVovazo& a) { return a.EnviarMensagemDeTexto("(11) 98765-4321", text); },
         R"({"number":"5511987654321","textMessage":{"text":")" + textOnWire +
             R"("},"options":{"delay":1200}})"},
        {"text V2", TVersionOption::V2,
         [&](TApiVaVovazo& a) { return a.EnviarMensagemDeTexto("(11) 98765-4321", text); },
         R"({"number":"5511987654321","text":")" + textOnWire + R"(","delay":1200})"},
        {"file V1", TVersionOption::V1,
         [&](TApiVaVovazo& a) {
             // The second argument of a file send does not reach the body. The caption comes from
             // the third argument, and mediatype and fileName follow from the path.
             return a.EnviarMensagemDeMidia("11987654321", "ignored", "Sua nota/ação", pdf);
         },
         R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
         R"("mediaMessage":{"mediatype":"document","fileName":"nota fiscal.pdf",)"
         R"("caption":"Sua nota\/ação","media":"aGVsbG8\/Pj4="}})"},
        {"file V2", TVersionOption::V2,
         [&](TApiVaVovazo& a) {
             // V2 adds a mimetype, puts the caption before fileName and drops the delay and
             // presence that V1 sends.
             return a.EnviarMensagemDeMidia("11987654321", "", "Sua nota/ação", pdf);
         },
         R"({"number":"5511987654321","mediatype":"document","mimetype":"application\/pdf",)"
         R"("caption":"Sua nota\/ação","fileName":"nota fiscal.pdf","media":"aGVsbG8\/Pj4="})"},
        {"base64 V1", TVersionOption::V1,
         [](TApiVaVovazo& a) {
             // Here the second argument is the caption, unlike in the file send. The line break
             // and the blank inside the base64 text must vanish, which leaves the same media value
             // as the pdf above.
             return a.EnviarMensagemDeBase64("11987654321", "", "aGVs\r\nbG8/ Pj4=", "image",
                                             "foto.png");
         },
         R"({"number":"5511987654321","options":{"delay":1200,"presence":"composing"},)"
         R"("mediaMessage":{"mediatype":"image","fileName":"foto.png","caption":"",)"
         R"("media":"aGVsbG8\/Pj4="}})"},
        {"base64 V2", TVersionOption::V2,
         [](TApiVaVovazo& a) {
             // The media type is passed on as the caller gave it. This body has no mimetype, and
             // fileName comes before the caption, the reverse of the V2 file send.
             return a.EnviarMensagemDeBase64("11987654321", "Legenda", "aGVsbG8/Pj4=", "audio",
                                             "a.ogg");
         },
         R"({"number":"5511987654321","mediatype":"audio","fileName":"a.ogg",)"
         R"("caption":"Legenda","media":"aGVsbG8\/Pj4="})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps the request count and the queued reply from carrying
        // over to the next one.
        ClientOnServer t(c.dialect);
        t.server.reply({201, kSent});
        EXPECT_EQ(c.call(t.api), "3EB0A1");
        // rfind with position 0 is a starts-with test, so the case name picks the path: "text V1"
        // goes to sendText, "file V1" and "base64 V1" to sendMedia. A new text case must therefore
        // have a name that begins with "text".
        const std::string path = std::string(c.name).rfind("text", 0) == 0
                                     ? "/message/sendText/loja"
                                     : "/message/sendMedia/loja";
        // Stops the test if nothing arrived, because the next line reads the last request.
        ASSERT_EQ(t.server.requestCount(), 1u);
        expectWire(t.server.lastRequest(), {"POST", path, kInstanceKey, c.body});
    }
}

// By the message's id alone: the server's JID for the number may not be the number.
TEST(MessagesWire, StatusQueryIsTheSameInEveryDialect) {
    for (const auto dialect : {TVersionOption::V1, TVersionOption::V2, TVersionOption::Unknown}) {
        ClientOnServer t(dialect);
        t.server.reply({200, R"([{"status":"READ"}])"});
        EXPECT_EQ(t.api.StatusDaMensagem("3EB0/1", "(11) 98765-4321"), "READ");
        expectWire(t.server.lastRequest(), {"POST", "/chat/findStatusMessage/loja", kInstanceKey,
                                            R"({"where":{"id":"3EB0\/1"},"page":1,"offset":10})"});
    }
}

// With an unknown dialect there is no body layout to choose, so each send returns an empty
// identifier without raising and without contacting the server.
TEST(MessagesWire, UnknownDialectSendsNothing) {
    TempDir files;
    const std::string pdf = files.write("a.pdf", "x");
    ClientOnServer t(TVersionOption::Unknown);
    // The reply is queued so that a request sent by mistake would get a normal answer and return
    // "3EB0A1" instead of the expected empty text.
    t.server.reply({201, kSent});
    EXPECT_EQ(t.api.EnviarMensagemDeTexto("11987654321", "oi"), "");
    EXPECT_EQ(t.api.EnviarMensagemDeMidia("11987654321", "", "", pdf), "");
    EXPECT_EQ(t.api.EnviarMensagemDeBase64("11987654321", "", "QQ==", "image", "a.png"), "");
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// --- the message identifier ----------------------------------------------------------

TEST(MessageId, AnswersAndFailuresOfASend) {
    // The rows draw the line between an empty result and an error. An answer that is not JSON, or
    // an object whose key is absent or not an object, gives "". Valid JSON of another type at the
    // top level is a Type failure. Once key is an object, its id must exist and be a scalar or
    // null: 123 becomes "123", null becomes "", and a missing id is a Lookup failure.
    const struct {
        const char* name;
        Reply reply;
        std::optional<Failure> failure;
        const char* id;  // the identifier, or the member a lookup error names
    } cases[] = {
        {"identifier", {201, kSent}, std::nullopt, "3EB0A1"},
        {"numeric identifier", {201, R"({"key":{"id":123}})"}, std::nullopt, "123"},
        {"null identifier", {201, R"({"key":{"id":null}})"}, std::nullopt, ""},
        {"not JSON", {201, "sent", "text/plain"}, std::nullopt, ""},
        {"empty body", {201, ""}, std::nullopt, ""},
        {"no key", {201, R"({"status":"PENDING"})"}, std::nullopt, ""},
        {"key not an object", {201, R"({"key":"3EB0"})"}, std::nullopt, ""},
        {"an array", {201, R"([{"key":{"id":"x"}}])"}, Failure::Type, ""},
        {"a string", {201, R"("3EB0")"}, Failure::Type, ""},
        {"key without id", {201, R"({"key":{"remoteJid":"x"}})"}, Failure::Lookup, "id"},
        {"id is an object", {201, R"({"key":{"id":{}}})"}, Failure::Type, ""},
        {"validation error",
         {400,
          R"({"status":400,"error":"Bad Request","response":{"message":[["instance requires property \"textMessage\""]]}})"},
         Failure::Protocol,
         ""},
        {"not connected",
         {500, R"({"status":500,"response":{"message":"Connection Closed"}})"},
         Failure::Protocol,
         ""},
        {"plain-text error", {502, "Bad Gateway", "text/plain"}, Failure::Protocol, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t(TVersionOption::V2);
        t.server.reply(c.reply);
        // The call is wrapped so that the same send can be handed to expectFailure, which has to
        // run it itself, or be called directly for its result.
        const auto send = [&] { return t.api.EnviarMensagemDeTexto("11987654321", "oi"); };
        if (c.failure) {
            // In this branch c.id is not an identifier but the member that the error should name.
            // It is "" for the kinds that name none.
            expectFailure(*c.failure, send, c.reply, c.id);
        } else {
            EXPECT_EQ(send(), c.id);
        }
    }
}

// A known dialect is used so that the send really tries to connect. The exception must then come
// through to the caller instead of turning into the empty identifier that an unreadable answer
// gives.
TEST(MessageId, TransportFailureReachesTheCaller) {
    ClientOnServer t(TVersionOption::V1, "unknown");
    EXPECT_THROW(t.api.EnviarMensagemDeTexto("11987654321", "oi"), TransportError);
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// --- delivery status ---------------------------------------------------------------

// The furthest status among the records, whatever their order: 1.8.2 with a database
// answers newest first, 2.x oldest first with one record per receipt, repeats included.
TEST(StatusDaMensagem, TheFurthestStatusAmongAllTheRecords) {
    const struct {
        const char* name;
        Reply reply;
        std::optional<Failure> failure;
        const char* result;
    } cases[] = {
        {"oldest first",
         {200, R"([{"status":"SERVER_ACK"},{"status":"DELIVERY_ACK"},{"status":"READ"}])"},
         std::nullopt,
         "READ"},
        {"newest first",
         {200, R"([{"status":"READ"},{"status":"DELIVERY_ACK"},{"status":"SERVER_ACK"}])"},
         std::nullopt,
         "READ"},
        {"repeats",
         {200, R"([{"status":"DELIVERY_ACK"},{"status":"SERVER_ACK"},{"status":"DELIVERY_ACK"}])"},
         std::nullopt,
         "DELIVERY_ACK"},
        {"an error after the server took it",
         {200, R"([{"status":"SERVER_ACK"},{"status":"ERROR"}])"},
         std::nullopt,
         "ERROR"},
        {"the phone confirmed it after an error",
         {200, R"([{"status":"ERROR"},{"status":"DELIVERY_ACK"}])"},
         std::nullopt,
         "DELIVERY_ACK"},
        {"empty", {200, "[]"}, std::nullopt, ""},
        {"records without a status",
         {200, R"([{"status":"READ"},"x",{},{"status":[]}])"},
         std::nullopt,
         "READ"},
        {"unknown words only", {200, R"([{"status":"DELETED"}])"}, std::nullopt, ""},
        {"an object", {200, R"({"status":"READ"})"}, Failure::Type, ""},
        {"not JSON", {200, "READ", "text/plain"}, Failure::Type, ""},
        {"error status", {404, "Not Found", "text/plain"}, Failure::Protocol, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        const auto query = [&] { return t.api.StatusDaMensagem("3EB0", "11987654321"); };
        if (c.failure) {
            expectFailure(*c.failure, query, c.reply, c.result);
        } else {
            EXPECT_EQ(query(), c.result);
        }
    }
}

std::string statusRecords(const std::vector<const char*>& statuses) {
    std::string out = "[";
    int n = 0;
    for (const char* s : statuses) {
        out += (n ? "," : "") + std::string(R"({"id":"r)") + std::to_string(n) + R"(","status":")" +
               s + "\"}";
        ++n;
    }
    return out + "]";
}

// Every page the server has: a full page asks for the next; a server that answers the
// same records whatever the page ends it.
TEST(StatusDaMensagem, EveryPageTheServerHas) {
    std::vector<const char*> full(10, "DELIVERY_ACK");
    full[0] = "SERVER_ACK";
    {
        ClientOnServer t(TVersionOption::V2);
        t.server.reply({200, statusRecords(full)});
        t.server.reply({200, statusRecords({"DELIVERY_ACK", "READ"})});
        EXPECT_EQ(t.api.StatusDaMensagem("3EB0", "11987654321"), "READ");
        ASSERT_EQ(t.server.requestCount(), 2u);
        EXPECT_NE(t.server.lastRequest().body.find(R"("page":2)"), std::string::npos);
    }
    {
        ClientOnServer t(TVersionOption::V1);
        t.server.reply({200, statusRecords(full)});
        t.server.reply({200, statusRecords(full)});
        EXPECT_EQ(t.api.StatusDaMensagem("3EB0", "11987654321"), "DELIVERY_ACK");
        EXPECT_EQ(t.server.requestCount(), 2u) << "the same page again: all is seen";
    }
}

// --- file sends ----------------------------------------------------------------------

TEST(EnviarMensagemDeMidia, MediaAndMimeTypesByFileNameInV2) {
    // The two types come from separate rules and need not agree: foto.webp is an image with the
    // generic mimetype, while video.mp4 is a document with video/mp4. A name without an extension
    // falls back to document and application/octet-stream. The upper-case rows show that the
    // extension is matched without regard to case.
    const struct {
        const char* file;
        const char* mediaType;
        const char* mimeType;
    } cases[] = {
        {"foto.webp", "image", "application/octet-stream"},
        {"video.mp4", "document", "video/mp4"},
        {"LEIAME", "document", "application/octet-stream"},
        {"NOTA.PDF", "document", "application/pdf"},
        {"Foto.JPG", "image", "image/jpeg"},
        {"som.ogg", "audio", "application/octet-stream"},
        {"pacote.zip", "document", "application/zip"},
    };
    TempDir files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = files.write(c.file, "abc");
        ClientOnServer t(TVersionOption::V2);
        t.server.reply({201, kSent});
        t.api.EnviarMensagemDeMidia("11987654321", "", "", path);
        const auto body = parseJson(t.server.lastRequest().body);
        // The optional is dereferenced below, so a body that does not parse has to end the test
        // here.
        ASSERT_TRUE(body);
        EXPECT_EQ(body->find("mediatype")->text(), c.mediaType);
        EXPECT_EQ(body->find("mimetype")->text(), c.mimeType);
        // The name is sent with its original case, although the type lookup ignores case.
        EXPECT_EQ(body->find("fileName")->text(), c.file);
        // "abc" is exactly one 3-byte group, so it encodes to four characters without padding.
        EXPECT_EQ(body->find("media")->text(), "YWJj");
    }
}

// Compares the body that a file send puts on the wire with one built in memory by writeJson from
// the same file. Both must match byte for byte, in both dialects.
TEST(EnviarMensagemDeMidia, StreamedBodyEqualsTheWrittenBody) {
    // Sizes around the 3-byte groups, and contents whose base64 is full of "/".
    std::string sample;
    // The step 7919 is odd, so each run of 256 bytes takes every byte value once: 0, 239, 222 and
    // so on. The largest product is about 554 million, which still fits a 32-bit int. 70000 is 3 *
    // 23333 + 1, so the sample also ends in a partial group.
    for (int i = 0; i < 70000; ++i) sample += static_cast<char>((i * 7919) % 256);
    // Bytes of 0xff encode to "/" throughout, and each slash grows to "\/" in JSON. Three of them
    // become four base64 characters but eight bytes on the wire. 301 of them leave one byte over
    // after 100 groups, which ends the text in "/w==".
    const std::string contents[] = {
        "", "a", "ab", "abc", "abcd", std::string(3, '\xff'), std::string(301, '\xff'), sample};
    TempDir files;
    for (const auto dialect : {TVersionOption::V1, TVersionOption::V2}) {
        for (const auto& content : contents) {
            SCOPED_TRACE(content.size());
            const std::string path = files.write("doc.pdf", content);
            ClientOnServer t(dialect);
            t.server.reply({201, kSent});
            t.api.EnviarMensagemDeMidia("11987654321", "", "c/ç", path);
            // The same body built in full by the writer.
            const std::string base64 = TApiVaVovazo::FileToBase64(path);
            // The bodies are compared as text, so the members must be listed here in the order in
            // which the send writes them. V1 has fileName before caption, V2 the other way round.
            JsonValue expected =
                dialect == TVersionOption::V1
                    ? JsonValue::object(
                          {{"number", JsonValue::string("5511987654321")},
                           {"options",
                            JsonValue::object({{"delay", JsonValue::integer(1200)},
                                               {"presence", JsonValue::string("composing")}})},
                           {"mediaMessage",
                            JsonValue::object({{"mediatype", JsonValue::string("document")},
                                               {"fileName", JsonValue::string("doc.pdf")},
                                               {"caption", JsonValue::string("c/ç")},
                                               {"media", JsonValue::string(base64)}})}})
                    : JsonValue::object({{"number", JsonValue::string("5511987654321")},
                                         {"mediatype", JsonValue::string("document")},
                                         {"mimetype", JsonValue::string("application/pdf")},
                                         {"caption", JsonValue::string("c/ç")},
                                         {"fileName", JsonValue::string("doc.pdf")},
                                         {"media", JsonValue::string(base64)}});
            const auto got = t.server.lastRequest();
            EXPECT_EQ(got.body, writeJson(expected));
            // The announced length must count the escaped form. A length computed from the base64
            // size alone would be short by one byte for each "/" in the media.
            EXPECT_EQ(got.header("Content-Length"), std::to_string(got.body.size()));
            EXPECT_EQ(got.header("Content-Type"), "application/json");
        }
    }
}

// A path that does not exist is not an error for this call. The request still goes out with the
// name taken from the path and an empty media value, and the identifier comes back as usual.
TEST(EnviarMensagemDeMidia, MissingFileIsSentWithEmptyMedia) {
    TempDir files;
    ClientOnServer t(TVersionOption::V2);
    t.server.reply({201, kSent});
    EXPECT_EQ(t.api.EnviarMensagemDeMidia("11987654321", "", "", files.path("gone.pdf")), "3EB0A1");
    const auto body = parseJson(t.server.lastRequest().body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->find("media")->text(), "");
    EXPECT_EQ(body->find("fileName")->text(), "gone.pdf");
}

// Something that exists but cannot be read as a file is treated differently from a missing one: it
// raises FileError, and it does so before any request reaches the server.
TEST(EnviarMensagemDeMidia, UnreadableFileFailsBeforeSending) {
    TempDir files;
    files.write("folder.pdf/inner", "x");  // a folder named like a document
    ClientOnServer t;
    EXPECT_THROW(t.api.EnviarMensagemDeMidia("11987654321", "", "", files.path("folder.pdf")),
                 FileError);
    EXPECT_EQ(t.server.requestCount(), 0u);
}

// Anything outside the base64 letters, digits, "+", "/" and "=" is removed before the send. A data
// URL prefix is not recognised as such: only its ":", ";" and "," go, and the words around them
// stay in the media value.
TEST(EnviarMensagemDeBase64, TextIsReducedToTheBase64Alphabet) {
    const struct {
        const char* in;
        const char* media;
    } cases[] = {
        {"QUJD\r\nREVG\n", "QUJDREVG"},
        {" QU JD\tRA== ", "QUJDRA=="},
        {"a-b_c", "abc"},  // URL-safe letters are dropped, not translated
        {"data:image/png;base64,iVBORw0", R"(dataimage\/pngbase64iVBORw0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        ClientOnServer t(TVersionOption::V2);
        t.server.reply({201, kSent});
        t.api.EnviarMensagemDeBase64("11987654321", "", c.in, "image", "a.png");
        const std::string body = t.server.lastRequest().body;
        // The closing quote and brace are part of the search, so media must be the last member and
        // must end exactly there. Without them, leftover characters after the expected text would
        // go unnoticed.
        EXPECT_NE(body.find(std::string(R"("media":")") + c.media + "\"}"), std::string::npos)
            << body;
    }
}

}  // namespace
}  // namespace evolution
