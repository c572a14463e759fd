#include "request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "errors.h"
#include "fake_server.h"

namespace evolution {
namespace {

using testing::FakeServer;
using testing::Reply;

// Settings that work against the given server; tests then spoil one field at a time. The CA file
// is needed because the server's certificate comes from a private CA. The global and the instance
// key differ, so a request that carries the wrong one is noticed.
ClientSettings settingsFor(const FakeServer& server) {
    ClientSettings s;
    s.EvolutionApiURL = server.baseUrl();
    s.CAFile = FakeServer::caFile();
    s.GlobalAPI = "0123456789abcdef0123456789ABCDEF";
    s.ChaveApi = "instancekey22chars0000";
    s.NomeInstancia = "loja";
    return s;
}

// An absent body and an empty one are different things to the request, hence the optional. Extra
// headers are left empty for the tests that need them.
Request requestOf(std::string method, std::string path, KeyKind key,
                  std::optional<std::string> body = std::nullopt) {
    Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.key = key;
    r.body = std::move(body);
    return r;
}

// --- the request head ----------------------------------------------------------

TEST(RequestFrame, MethodKeyAndContentTypeOnTheWire) {
    // Content-Type appears only with a body. POST and PUT without one still announce a length of
    // 0, while GET and DELETE send no length at all. The key kind alone decides which key goes
    // into the apikey header, or that there is none.
    const struct {
        const char* name;
        Request request;
        const char* apikey;         // nullptr: no header
        const char* contentType;    // nullptr: no header
        const char* contentLength;  // nullptr: no header
        const char* body;
    } cases[] = {
        {"GET instance key", requestOf("GET", "/instance/connectionState/loja", KeyKind::Instance),
         "instancekey22chars0000", nullptr, nullptr, ""},
        {"DELETE global key", requestOf("DELETE", "/instance/delete/x", KeyKind::Global),
         "0123456789abcdef0123456789ABCDEF", nullptr, nullptr, ""},
        {"POST with body",
         requestOf("POST", "/message/sendText/loja", KeyKind::Instance, R"({"a":1})"),
         "instancekey22chars0000", "application/json", "7", R"({"a":1})"},
        {"PUT without body", requestOf("PUT", "/instance/restart/loja", KeyKind::Global),
         "0123456789abcdef0123456789ABCDEF", nullptr, "0", ""},
        {"POST without body", requestOf("POST", "/instance/restart/loja", KeyKind::Global),
         "0123456789abcdef0123456789ABCDEF", nullptr, "0", ""},
        {"no key", requestOf("GET", "/", KeyKind::None), nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No reply is queued, so this relies on the server's default answer being a success.
        // Otherwise perform would raise before the checks.
        FakeServer server;
        perform(settingsFor(server), c.request);
        const auto got = server.lastRequest();
        EXPECT_EQ(got.method, c.request.method);
        EXPECT_EQ(got.target, c.request.path);
        EXPECT_EQ(got.hasHeader("apikey"), c.apikey != nullptr);
        // A null pointer here means the header must be absent, which the line above has checked,
        // and it must not be compared as text.
        if (c.apikey) {
            EXPECT_EQ(got.header("apikey"), c.apikey);
        }
        EXPECT_EQ(got.hasHeader("Content-Type"), c.contentType != nullptr);
        if (c.contentType) {
            EXPECT_EQ(got.header("Content-Type"), c.contentType);
        }
        EXPECT_EQ(got.hasHeader("Content-Length"), c.contentLength != nullptr);
        if (c.contentLength) {
            EXPECT_EQ(got.header("Content-Length"), c.contentLength);
        }
        EXPECT_EQ(got.body, c.body);
        // Nothing but the key (and the content type of a body) is added.
        for (const auto& name : got.customHeaderNames()) {
            EXPECT_TRUE(name == "apikey" || name == "Content-Type") << name;
        }
    }
}

TEST(RequestFrame, ExtraHeaderIsAddedOrReplacesTheFramesOwn) {
    FakeServer server;
    Request r = requestOf("POST", "/chat/fetchProfile/loja", KeyKind::Instance, "{}");
    // One header is new, the other has the same name as one that the frame sets for a body, but in
    // lower case. Names must be matched without regard to case, or both content types would be
    // sent.
    r.headers = {{"User-Agent", "insomnia/2023.5.8"}, {"content-type", "application/json; x=1"}};
    perform(settingsFor(server), r);
    const auto got = server.lastRequest();
    EXPECT_EQ(got.header("User-Agent"), "insomnia/2023.5.8");
    EXPECT_EQ(got.header("Content-Type"), "application/json; x=1");
    EXPECT_EQ(got.headers.count("Content-Type"), 1u);
}

TEST(RequestFrame, LineBreaksInHeaderValuesAreRefusedBeforeSending) {
    // The explicit length keeps the NUL byte and the "y" after it. Built from the literal alone,
    // the string would end at "k" and be a valid header value.
    const std::string bad[] = {"key\r\nX-Injected: 1", "key\n", "key\r", std::string("k\0y", 3)};
    for (const auto& value : bad) {
        FakeServer server;
        ClientSettings s = settingsFor(server);
        s.ChaveApi = value;
        EXPECT_THROW(perform(s, requestOf("GET", "/", KeyKind::Instance)), TransportError);
        // The key is left out and the settings are fresh, so the extra header is the only bad
        // value. This shows that both ways into the request head are checked.
        Request extra = requestOf("GET", "/", KeyKind::None);
        extra.headers = {{"User-Agent", value}};
        EXPECT_THROW(perform(settingsFor(server), extra), TransportError);
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST(RequestFrame, BaseUrlWithControlCharactersIsRefused) {
    FakeServer server;
    ClientSettings s = settingsFor(server);
    // The URL in front of the line break is valid and the server is running, so the control
    // characters are the only reason to fail.
    s.EvolutionApiURL += "\r\n";
    EXPECT_THROW(perform(s, requestOf("GET", "/", KeyKind::Instance)), TransportError);
    EXPECT_EQ(server.requestCount(), 0u);
}

// --- answers ---------------------------------------------------------------------

TEST(RequestFrame, StatusOutside2xxIsAProtocolErrorWithStatusLineAndBody) {
    // A redirect is in the table too: 302 is reported like any other status outside 2xx. The
    // exception carries the number, the full status line as its message, and the body, which may
    // be empty.
    const struct {
        int status;
        const char* line;
        const char* body;
        const char* contentType;
    } cases[] = {
        {400, "HTTP/1.1 400 Bad Request", R"({"status":400,"response":{"message":["x"]}})",
         "application/json"},
        {401, "HTTP/1.1 401 Unauthorized", "Unauthorized", "text/plain"},
        {404, "HTTP/1.1 404 Not Found", "", "text/plain"},
        {500, "HTTP/1.1 500 Internal Server Error", "Connection Closed", "text/plain"},
        {302, "HTTP/1.1 302 Found", "", "text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        FakeServer server;
        server.reply({c.status, c.body, c.contentType});
        // A try block instead of EXPECT_THROW, because the members of the caught exception are
        // compared. Any other exception type passes through and fails the test.
        try {
            perform(settingsFor(server), requestOf("GET", "/", KeyKind::Instance));
            FAIL() << "no protocol error";
        } catch (const ProtocolError& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_STREQ(e.what(), c.line);
            EXPECT_EQ(e.errorBody(), c.body);
        }
    }
}

TEST(RequestFrame, AnySuccessStatusReturnsTheAnswer) {
    for (const int status : {200, 201, 204, 299}) {
        FakeServer server;
        // A 204 answer has no content by definition of HTTP, so its body must be empty.
        server.reply({status, status == 204 ? "" : "{}"});
        const Response r = perform(settingsFor(server), requestOf("GET", "/", KeyKind::Instance));
        EXPECT_EQ(r.status, status);
    }
}

TEST(RequestFrame, BodyIsDecodedByTheDeclaredCharset) {
    // The response text is UTF-8 whatever the server sent. The bytes e7 e3 are "çã" in ISO-8859-1,
    // and 80 is the euro sign in windows-1252. Without a declared charset, or with an unknown one,
    // the bytes are read as UTF-8. An invalid byte such as ff then becomes the replacement
    // character, ef bf bd, instead of an error.
    const struct {
        std::string bytes;
        const char* contentType;
        std::string text;
    } cases[] = {
        {"a\xe7\xe3o", "application/json; charset=ISO-8859-1", "ação"},
        {"a\xe7\xe3o", "text/plain; charset=\"windows-1252\"", "ação"},
        {"\x80", "text/plain; charset=windows-1252", "€"},
        {"ação", "application/json", "ação"},
        {"ação", "application/json;charset=utf-8", "ação"},
        {"a\xff", "application/json", "a\xef\xbf\xbd"},
        {"ação", "application/json; charset=no-such-charset", "ação"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        FakeServer server;
        server.reply({200, c.bytes, c.contentType});
        EXPECT_EQ(perform(settingsFor(server), requestOf("GET", "/", KeyKind::Instance)).text,
                  c.text);
    }
}

TEST(RequestFrame, DownloadKeepsBytesAndDoesNotFailOnStatus) {
    FakeServer server;
    // The length of 8 is given because the data contains a NUL. The ff bytes are not valid UTF-8,
    // so decoding the text as perform does would change them and fail the comparison.
    const std::string bytes("\xff\xd8\xff\x00jpeg", 8);
    server.reply({404, bytes, "image/jpeg"});
    // Unlike perform, a download takes a complete URL and leaves the status to the caller. The
    // settings do hold keys, but none may go along with the request.
    const Response r = download(settingsFor(server), server.baseUrl() + "/pic.jpg?x=1");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.text, bytes);
    const auto got = server.lastRequest();
    EXPECT_EQ(got.target, "/pic.jpg?x=1");
    EXPECT_FALSE(got.hasHeader("apikey"));
}

// --- transport ---------------------------------------------------------------------

TEST(RequestFrame, BadCertificatesFailBeforeAnythingIsSent) {
    // The settings name the test CA in all three rounds, so it is the certificate that makes the
    // connection fail. As the handshake comes before the request, the server must not have
    // recorded one.
    for (const char* certificate : {"unknown", "expired", "wronghost"}) {
        SCOPED_TRACE(certificate);
        FakeServer server(certificate);
        EXPECT_THROW(perform(settingsFor(server), requestOf("GET", "/", KeyKind::Instance)),
                     TransportError);
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST(RequestFrame, WithoutTheCaFileThePrivateCaIsNotTrusted) {
    FakeServer server;
    ClientSettings s = settingsFor(server);
    // Only the CA file differs from working settings, which shows that the other tests connect
    // because of it and not because verification is off.
    s.CAFile.clear();
    EXPECT_THROW(perform(s, requestOf("GET", "/", KeyKind::Instance)), TransportError);
    EXPECT_EQ(server.requestCount(), 0u);
}

// What a failed request says, of its kind: the words a person reads, and whether it is the
// settings' to mend (no retry helps). Nothing reaches the server in any of them.
struct CaseOfCa {
    const char* what;
    const char* serverCertificate;
    std::string caFile;  // empty: the test CA
    TransportFault fault;
    const char* words;
};

TEST(RequestFrame, ACaFileOrCertificateThatDoesNotFitIsSaidAsSuch) {
    const std::string certs = FakeServer::certsDir();
    const std::string note = certs + "/../nota-que-nao-e-certificado.txt";
    std::ofstream(note) << "ca da empresa: pedir ao suporte\n";
    const CaseOfCa cases[] = {
        {"missing", "server", certs + "/no-such-file.pem", TransportFault::CaFileUnreadable,
         "o arquivo da autoridade certificadora (CAFile) não existe: "},
        {"a folder", "server", certs, TransportFault::CaFileUnreadable,
         "o arquivo da autoridade certificadora (CAFile) não pode ser lido: "},
        {"not a certificate", "server", note, TransportFault::CaFile,
         "o arquivo da autoridade certificadora (CAFile) não contém um certificado: "},
        {"the wrong CA", "server", certs + "/unknown-ca.pem", TransportFault::UntrustedServer,
         "não foi emitido pela autoridade do arquivo"},
        {"another host's certificate",
         "wronghost",
         {},
         TransportFault::HostName,
         "o certificado do servidor não vale para o endereço 127.0.0.1"},
        {"expired", "expired", {}, TransportFault::Expired, "está vencido"},
    };
    for (const CaseOfCa& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server(c.serverCertificate);
        ClientSettings s = settingsFor(server);
        if (!c.caFile.empty()) s.CAFile = c.caFile;
        try {
            perform(s, requestOf("GET", "/", KeyKind::Instance));
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.fault(), c.fault) << e.what();
            // The settings' check at start says a missing or unreadable file; later it may be a
            // drive gone for a moment, which passes.
            EXPECT_EQ(isSettingsFault(e.fault()), c.fault != TransportFault::CaFileUnreadable);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("curl"), std::string::npos) << e.what();
            EXPECT_EQ(e.delivery(), Delivery::NotSent);
        }
        EXPECT_EQ(server.requestCount(), 0u);
    }
    std::remove(note.c_str());
}

// A server that is not there, or a name that is not found, in words of their kind; curl's
// own text stays beside them for the log, never in them.
TEST(RequestFrame, AServerOutOfReachIsSaidInWordsOfItsKind) {
    const struct {
        const char* url;
        TransportFault fault;
        const char* words;
    } cases[] = {
        {"https://127.0.0.1:1", TransportFault::NoAnswer, "o servidor não responde em 127.0.0.1:1"},
        {"https://nome-que-nao-existe.invalid", TransportFault::UnknownHost,
         "o nome do servidor nome-que-nao-existe.invalid não foi encontrado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ClientSettings s;
        s.EvolutionApiURL = c.url;
        s.Timeouts.connectMs = 2000;
        try {
            perform(s, requestOf("GET", "/", KeyKind::None));
            ADD_FAILURE() << "no failure";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.fault(), c.fault) << e.what();
            EXPECT_FALSE(isSettingsFault(e.fault()));
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_FALSE(e.detail().empty());
            EXPECT_EQ(std::string(e.what()).find(e.detail()), std::string::npos) << e.what();
        }
    }
}

// A configured CA file is added to the system's certificates and does not replace them, so servers
// with public certificates stay reachable.
TEST(RequestFrame, TrustBundleKeepsTheSystemCertificates) {
    const std::string bundle = trustBundle(FakeServer::caFile());
    std::ifstream ca(FakeServer::caFile());
    const std::string caText((std::istreambuf_iterator<char>(ca)),
                             std::istreambuf_iterator<char>());
    // Guards the subtraction below. The sizes are unsigned, so a shorter bundle would wrap around
    // to a huge offset and make substr throw.
    ASSERT_GE(bundle.size(), caText.size());
    EXPECT_EQ(bundle.substr(bundle.size() - caText.size()), caText);
    // The system's bundle comes first: far more than the one test CA.
    std::size_t certificates = 0;
    for (std::size_t at = bundle.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = bundle.find("BEGIN CERTIFICATE", at + 1)) {
        ++certificates;
    }
    // The suffix check alone would also pass if the bundle were just the CA file. This one needs a
    // machine whose system bundle holds more than ten certificates.
    EXPECT_GT(certificates, 10u);
}

TEST(RequestFrame, PlainHttpIsRefused) {
    ClientSettings s;
    s.EvolutionApiURL = "http://127.0.0.1:1";
    EXPECT_THROW(perform(s, requestOf("GET", "/", KeyKind::Instance)), TransportError);
}

TEST(RequestFrame, AHangingServerFailsAtTheConfiguredTimeout) {
    FakeServer server;
    server.reply({200, "{}", "application/json", /*hold=*/true});
    ClientSettings s = settingsFor(server);
    // The request has no body, so nothing is added to the 300 ms. The lower bound below leaves 50
    // ms for timer tolerance, and the upper one is wide enough for a slow machine.
    s.Timeouts.requestMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(perform(s, requestOf("GET", "/", KeyKind::Instance)), TransportError);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    // The server did receive the request, so the time ran out while waiting for the answer and not
    // while connecting.
    EXPECT_EQ(server.requestCount(), 1u);
}

// Whether a failed request can have reached the server decides whether it may simply be
// sent again: refused before anything left (no connection, a certificate refused, a bad
// header), or maybe delivered (the request left; no answer came).
Delivery deliveryOf(const ClientSettings& settings, const Request& request) {
    try {
        perform(settings, request);
    } catch (const TransportError& error) {
        return error.delivery();
    }
    // FAIL() returns without a value and so cannot be used in a function that returns one. This
    // records the failure and goes on; the value returned after it is only a filler.
    ADD_FAILURE() << "the request did not fail";
    return Delivery::NotSent;
}

TEST(RequestFrame, ATransportFailureSaysWhetherTheRequestCanHaveArrived) {
    const Request post = requestOf("POST", "/message/sendText/loja", KeyKind::Instance, "{}");
    {
        SCOPED_TRACE("nobody listening");
        ClientSettings s;
        s.EvolutionApiURL = "https://127.0.0.1:1";
        EXPECT_EQ(deliveryOf(s, post), Delivery::NotSent);
    }
    {
        SCOPED_TRACE("certificate refused");
        FakeServer server("unknown");
        EXPECT_EQ(deliveryOf(settingsFor(server), post), Delivery::NotSent);
    }
    {
        SCOPED_TRACE("a header refused before sending");
        FakeServer server;
        ClientSettings s = settingsFor(server);
        s.ChaveApi = "key\r\nX-Injected: 1";
        EXPECT_EQ(deliveryOf(s, post), Delivery::NotSent);
    }
    {
        SCOPED_TRACE("no answer in time after the request left");
        FakeServer server;
        server.reply({200, "{}", "application/json", /*hold=*/true});
        ClientSettings s = settingsFor(server);
        s.Timeouts.requestMs = 300;
        // The two-byte body would otherwise count as a whole started mebibyte and lengthen the
        // wait, so the allowance is set to zero to keep the limit at 300 ms.
        s.Timeouts.perMebibyteMs = 0;
        // The server has the request, but the client cannot know whether it was acted on. Unknown
        // tells the caller that sending again may deliver the message twice.
        EXPECT_EQ(deliveryOf(s, post), Delivery::Unknown);
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

TEST(RequestFrame, TimeoutGrowsWithTheBody) {
    TimeoutSettings t;
    t.requestMs = 1000;
    t.perMebibyteMs = 50;
    EXPECT_EQ(totalTimeoutMs(t, 0), 1000);
    EXPECT_EQ(totalTimeoutMs(t, 1), 1050);
    EXPECT_EQ(totalTimeoutMs(t, 1u << 20), 1050);
    // Each started mebibyte counts in full. One byte more than 64 of them makes 65, so the limit
    // is 1000 + 3250 = 4250 ms. In the same way, a single byte above costs as much as a full
    // mebibyte.
    EXPECT_EQ(totalTimeoutMs(t, (64u << 20) + 1), 1000 + 65 * 50);
    // A time-out cannot be switched off: zero or less falls back to the default.
    t.requestMs = 0;
    EXPECT_EQ(totalTimeoutMs(t, 0), TimeoutSettings().requestMs);
}

// --- URLs --------------------------------------------------------------------------

TEST(RequestFrame, PercentEncoding) {
    // Letters, digits, "-", "_", "." and "~" stay, and every other byte becomes "%" with two
    // upper-case hex digits, so "ç" takes two such groups. "%" itself is encoded, so text that is
    // already encoded is encoded again. A name that is just "." or ".." has its dots encoded too,
    // as URL handling would otherwise resolve it as a path step. Three dots have no such meaning
    // and stay.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"loja-01_A.b~", "loja-01_A.b~"},
        {"a b", "a%20b"},
        {"../../instance/delete/x", "..%2F..%2Finstance%2Fdelete%2Fx"},
        {"x?y=1&z#f", "x%3Fy%3D1%26z%23f"},
        {"ação", "a%C3%A7%C3%A3o"},
        {"120363@g.us", "120363%40g.us"},
        {"%41", "%2541"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

TEST(RequestFrame, InstanceNameIsOneEncodedSegmentOnTheWire) {
    FakeServer server;
    ClientSettings s = settingsFor(server);
    // Without encoding, this name would climb out of its place in the path and address another
    // endpoint. Its slashes become %2F, so the server sees a single segment after connectionState.
    s.NomeInstancia = "../delete/x y";
    perform(s, requestOf("GET", instancePath(s, "/instance/connectionState/"), KeyKind::Instance));
    EXPECT_EQ(server.lastRequest().target, "/instance/connectionState/..%2Fdelete%2Fx%20y");
}

}  // namespace
}  // namespace evolution
