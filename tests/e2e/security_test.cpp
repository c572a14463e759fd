// Certificates the program must refuse, keys it must never show, and names,
// keys and numbers that try to reach other paths or add headers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <regex>
#include <set>

#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"
#include "window_bench.h"

namespace {

using fixture::queueRow;
using nlohmann::json;

using e2e::kShop;
using e2e::kShopOpen;
constexpr int kRunTimeoutMs = 30000;
// These runs end at the first look at a connection that is not open: what they check is what
// reaches the server, not how long the program waits for it.
const std::string kEndAtFirstLook = "[Dispatch]\nNotConnectedForS=0\n";

QString utf8(const char* text) { return QString::fromUtf8(text); }

// The name and the key are the third and fourth arguments. These are the two values the tests
// below fill with hostile text; the rest stays fixed.
QStringList dispatchArguments(const QString& name, const QString& key) {
    return {"1", "12", name, key, "Envio"};
}

// The requests recorded after the first `skip` ones.
json requestsAfter(const e2e::Simulator& simulator, size_t skip) {
    // The record is read once, so the size and the elements come from the same state. With `skip`
    // taken just before a run, the result holds that run's requests only; if nothing was added it
    // is an empty array, not null.
    const json all = simulator.requests();
    json later = json::array();
    for (size_t i = skip; i < all.size(); ++i) later.push_back(all[i]);
    return later;
}

bool hasHeader(const json& request, const std::string& name) {
    // A request without headers counts as not having the header. The lookup compares the name
    // exactly, so callers pass it in lower case.
    return request.value("headers", json::object()).contains(name);
}

// Each refused certificate is a fault of the settings (or of the server's certificate),
// said at once in its own words: no wait for a connection that cannot come.
TEST(BadCertificate, NothingReachesTheServer) {
    const struct {
        const char* certificate;
        const char* words;
    } kCases[] = {
        {"unknown", "não foi emitido pela autoridade do arquivo"},
        {"expired", "está vencido"},
        {"wronghost", "não vale para o endereço"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.certificate);
        e2e::Simulator simulator({kShopOpen}, json::array(), QString::fromLatin1(c.certificate));
        ASSERT_TRUE(simulator.started());

        e2e::ProgramFolder folder(simulator);
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const json before = fixture::dump(folder.docenv());
        const auto result =
            folder.run(dispatchArguments(kShop, QString::fromLatin1(e2e::kShopKey)), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself);
        const std::string said = result.stderrText.toStdString();
        EXPECT_NE(said.find("Nenhuma mensagem foi enviada: o certificado do servidor"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_FALSE(result.stderrText.contains(utf8(shown::kNaoConectado))) << said;
        EXPECT_EQ(fixture::dump(folder.docenv()), before);

        // In the window the person sees why.
        e2e::WindowBench bench(simulator.url());
        auto window = bench.makeWindow(e2e::configuration(kShop, e2e::kShopKey));
        window->FormShow();
        window->actionButton(2)->click();
        ASSERT_EQ(bench.messages.size(), 1);
        EXPECT_TRUE(bench.messages[0].contains(utf8(c.words))) << bench.messages[0].toStdString();
        EXPECT_FALSE(bench.messages[0].contains("curl", Qt::CaseInsensitive))
            << bench.messages[0].toStdString();

        // No request arrived, so no key went out.
        EXPECT_TRUE(simulator.requests().empty()) << simulator.requests().dump();
    }
}

// EXPECT_NONFATAL_FAILURE passes only when its statement raises exactly one non-fatal failure with
// the given text. It turns the key check around: the test fails if expectNoSecrets stays silent.
TEST(Secrets, TheChecksSeeAKeyWhereverItIsShown) {
    // The checks every run goes through must be able to fail.
    EXPECT_NONFATAL_FAILURE(
        e2e::expectNoSecrets(
            QStringLiteral("erro: %1 recusada").arg(QString::fromLatin1(e2e::kShopKey)),
            "a report"),
        "shows a key");
    // This value is not one of the fixed keys, so it is caught only because rememberSecret has
    // added it.
    const std::string generated = "geradapeloservidor0123";
    e2e::rememberSecret(generated);
    EXPECT_NONFATAL_FAILURE(e2e::expectNoSecrets(QString::fromStdString(generated), "a report"),
                            "shows a key");

    // Two fields with different keys, one readable and one masked. The parent window owns both and
    // deletes them when it goes out of scope.
    QWidget window;
    auto* plain = new QLineEdit(QString::fromLatin1(e2e::kGlobalKey), &window);
    auto* masked = new QLineEdit(QString::fromLatin1(e2e::kDefaultKey), &window);
    masked->setEchoMode(QLineEdit::Password);
    const QStringList texts = e2e::shownTexts(window);
    EXPECT_TRUE(texts.contains(plain->text()));
    EXPECT_FALSE(texts.contains(masked->text()));
}

TEST(Secrets, NoKeyShowsInTheWindowWhenTheServerRefusesEverything) {
    e2e::Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    e2e::WindowBench bench(simulator.url());
    auto window = bench.makeWindow(e2e::configuration("segredo", "vazia"));
    window->FormShow();
    window->actionButton(0)->click();  // the server makes the instance and its key
    const QString key = window->edtSenha()->text();
    ASSERT_FALSE(key.isEmpty());
    e2e::rememberSecret(key.toStdString());
    EXPECT_EQ(window->edtSenha()->echoMode(), QLineEdit::Password);

    simulator.setFaults(json::array({{{"path", "/*"}, {"kind", "status"}, {"status", 401}}}));
    window->edtContato()->setText("11987654321");
    bench.chosenFile = bench.dir.filePath("anexo.pdf");
    fixture::writeFile(bench.chosenFile, "%PDF");
    bench.messages.clear();
    for (int action = 1; action < 5; ++action) window->actionButton(action)->click();
    // State, text and attachment report the refusal; the QR code fails quietly.
    EXPECT_GE(bench.messages.size(), 3) << bench.messages.join('|').toStdString();
    EXPECT_TRUE(e2e::workersDone());  // the QR worker's answer
    e2e::expectNoSecrets(e2e::shownTexts(*window).join('\n'), "the window");
}

// RFC 3986 unreserved characters pass, every other byte is %XX.
std::string encoded(const std::string& text) {
    // Only a name that is exactly "." or ".." needs this, because the dot is unreserved and the
    // loop would let it through. In "../admin" the dots stay and the slash is encoded:
    // "..%2Fadmin".
    if (text == ".") return "%2E";  // dot segments would vanish on the way
    if (text == "..") return "%2E%2E";
    static const std::regex unreserved("[A-Za-z0-9._~-]");
    std::string out;
    for (const char c : text) {
        if (std::regex_match(std::string(1, c), unreserved)) {
            out += c;
        } else {
            char hex[4];
            // Without the cast a byte above 0x7F could be sign-extended and print as FFFFFFC3
            // instead of C3. Four characters hold the percent sign, two digits and the terminator.
            // A percent sign is encoded as well, so "a%2Fb" becomes "a%252Fb".
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

struct NameCase {
    const char* name;
    // The simulator cannot route an encoded line break and answers without
    // recording the request; for such a name only what it did record is checked.
    bool recorded;
};

// Runs dispatch for each name and checks that every request stayed on the
// routes of that one instance, its name encoded as a single path segment.
void expectOneSegmentEach(const std::vector<NameCase>& cases) {
    e2e::Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    for (const NameCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.name)));
        e2e::ProgramFolder folder(simulator);
        folder.extraIni = kEndAtFirstLook;
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const size_t before = simulator.requests().size();
        const auto result = folder.run(dispatchArguments(utf8(c.name), "vazia"), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself);

        const std::string segment = encoded(c.name);
        // "/": the question for the server's line, which carries no name.
        const std::set<std::string> allowed = {"/", "/instance/create",
                                               "/instance/connectionState/" + segment,
                                               "/instance/connect/" + segment};
        const json requests = requestsAfter(simulator, before);
        size_t stateChecks = 0;
        for (const json& request : requests) {
            const std::string path = request.at("path");
            EXPECT_TRUE(allowed.count(path)) << path;
            EXPECT_FALSE(hasHeader(request, "x-injected"));
            if (path == "/instance/connectionState/" + segment) ++stateChecks;
        }
        if (c.recorded) {
            EXPECT_GE(stateChecks, 1u) << result.stderrText.toStdString() << requests.dump();
        }
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 1);
    }
}

TEST(Injection, AnInstanceNameStaysOnePathSegment) {
    expectOneSegmentEach({{"../admin", true},
                          {"loja/../../instance/create", true},
                          {"a?x=1", true},
                          {"a#frag", true},
                          {"a/b", true},
                          {"a%2Fb", true},
                          {"um\r\nX-Injected: sim", false},
                          {"um\nX-Injected: sim", false}});
}

// Unencoded, "." and ".." would be removed as dot segments, and the state check of
// instance ".." would go to "/instance/".
TEST(Injection, ADotSegmentNameStaysOnePathSegment) {
    expectOneSegmentEach({{".", true}, {"..", true}});
}

TEST(Injection, AKeyWithALineBreakIsNeverSent) {
    const char* const keys[] = {"chave\r\nX-Injected: sim", "chave\nX-Injected: sim",
                                "chave\rX-Injected: sim"};
    e2e::Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    for (const char* key : keys) {
        SCOPED_TRACE(::testing::PrintToString(std::string(key)));
        e2e::ProgramFolder folder(simulator);
        folder.extraIni = kEndAtFirstLook;
        fixture::createDocenv(folder.docenv(), {queueRow("", "11987654321", "um")});
        const size_t before = simulator.requests().size();
        const auto result = folder.run(dispatchArguments(kShop, utf8(key)), kRunTimeoutMs);
        EXPECT_TRUE(result.endedByItself);
        EXPECT_TRUE(result.stderrText.contains(utf8(shown::kNaoConectado)))
            << result.stderrText.toStdString();
        for (const json& request : requestsAfter(simulator, before)) {
            EXPECT_FALSE(hasHeader(request, "x-injected")) << request.dump();
            const std::string apikey = request["headers"].value("apikey", "");
            EXPECT_EQ(apikey.find_first_of("\r\n"), std::string::npos) << request.dump();
            EXPECT_TRUE(request.at("path").get<std::string>().rfind("/message/", 0) != 0);
        }
        EXPECT_EQ(e2e::pendingRows(fixture::dump(folder.docenv())), 1);
    }
}

TEST(Injection, AGroupIdInTheQueueOnlyEverBecomesTheNumber) {
    e2e::Simulator simulator({kShopOpen});
    ASSERT_TRUE(simulator.started());
    e2e::ProgramFolder folder(simulator);
    fixture::createDocenv(folder.docenv(),
                          // As long as the queue's field allows.
                          {queueRow("", std::string("12@g.us\0/../?#\r\nX:1", 19), "grupo")});
    const auto result =
        folder.run({"1", "12", kShop, QString::fromLatin1(e2e::kShopKey), "Local"}, kRunTimeoutMs);
    EXPECT_TRUE(result.endedByItself) << result.stderrText.toStdString();
    const json sent = simulator.requestsTo("/message/");
    ASSERT_EQ(sent.size(), 1u) << result.stderrText.toStdString();
    EXPECT_EQ(sent[0]["path"], "/message/sendText/loja");
    EXPECT_FALSE(hasHeader(sent[0], "x-injected"));
    // The record keeps the body as text, so it is parsed a second time here.
    const json body = json::parse(sent[0].at("body").get<std::string>());
    // regex_match has to cover the whole value, so a single "@", slash or line break left in the
    // number fails.
    EXPECT_TRUE(std::regex_match(body.at("number").get<std::string>(), std::regex("[0-9]+")))
        << body.dump();
    EXPECT_EQ(simulator.requestsTo("/instance/create").size(), 1u) << "only the start-up's own";
}

}  // namespace
