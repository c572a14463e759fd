// Pairing a phone on the configuration window, against the simulator of each line: the
// QR code kept fresh while its page is in sight, the word when the server has no code,
// the "connected" notice, and the key the company keeps used over "vazia". The window
// is shown offscreen and clicked through its own buttons; the intervals are shortened.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <map>
#include <memory>

#include "app/window/main_window.h"
#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"
#include "window_bench.h"

namespace {

using e2e::configuration;
using e2e::waitFor;
using nlohmann::json;

QString utf8(const char* text) { return QString::fromUtf8(text); }

// Each test pairs its own instance, so no test sees another's codes.
const char* const kInstances[] = {
    "renova:renovachave0123456789:connecting", "liga:ligachave0123456789ab:connecting",
    "aberta:abertachave0123456789:open",       "semcodigo:semcodigochave012345:connecting",
    "mesmo:mesmochave0123456789a:connecting",  "desiste:desistechave01234567:connecting",
    "fecha:fechachave0123456789ab:connecting",
};

// Cuts a seed "name:key:state" at its colons, so keyOf("liga") gives "ligachave0123456789ab". A
// name that is not in kInstances gives an empty key.
QString keyOf(const QString& name) {
    for (const char* seed : kInstances) {
        const QString text = QString::fromLatin1(seed);
        if (text.section(':', 0, 0) == name) return text.section(':', 1, 1);
    }
    return {};
}

// Fast enough for a test, slow enough that a loaded machine still keeps up.
app::QrRefreshTimings quickTimings() {
    // At 400 ms between codes and 150 ms between states, a test sees several renewals within one
    // kStepMs. The 120 s limit lies far past the 20 s of the longest wait (kComputeSlowdown of 1),
    // so giving up does not cut into tests about something else.
    app::QrRefreshTimings t;
    t.codeEveryMs = 400;
    t.sameCodeAgainMs = 150;
    t.stateEveryMs = 150;
    t.giveUpAfterMs = 120000;
    return t;
}

// Long enough for several intervals of quickTimings() to pass.
constexpr int kQuietMs = 1500;
// The most a step may take: the window's own work is slower in the sanitizer builds.
constexpr int kStepMs = 10000 * e2e::kComputeSlowdown;

// gtest builds a new fixture, and with it a new WindowBench, for each test and line, while the
// simulators live on in a static map. Request counts therefore run on from test to test, and
// faults laid on a simulator stay until they are taken off.
class Pairing : public ::testing::TestWithParam<e2e::Line>, protected e2e::WindowBench {
protected:
    // The base class is built before the member and needs the server's address, so the first
    // serverOf() call starts the simulator if need be and the second finds the same one.
    Pairing() : WindowBench(serverOf(GetParam()).url()), simulator(&serverOf(GetParam())) {}

    static e2e::Simulator& serverOf(e2e::Line line) {
        std::unique_ptr<e2e::Simulator>& server = servers[line];
        // operator[] puts an empty pointer in the map for a line not yet seen. Holding it by
        // reference lets make_unique fill that very slot, so later tests on the line reuse the
        // server.
        if (!server) {
            std::vector<std::string> seeds(std::begin(kInstances), std::end(kInstances));
            // The shop is not in kInstances, so keyOf() does not know it. The tests that send
            // messages or use the stored key take its key from e2e::kShopKey.
            seeds.push_back(e2e::kShopOpen);
            server = std::make_unique<e2e::Simulator>(line, seeds);
        }
        return *server;
    }
    // Ends the simulators after the suite's last test instead of leaving them to static
    // destruction after main. Every `simulator` pointer is dead from here on.
    static void TearDownTestSuite() { servers.clear(); }

    void SetUp() override {
        ASSERT_TRUE(simulator->started());
        for (const char* seed : kInstances)
            e2e::rememberSecret(QString::fromLatin1(seed).section(':', 1, 1).toStdString());
    }

    // A shown window in configuration mode for `name`, its intervals shortened.
    e2e::WindowPtr shownWindow(const QString& name, const QString& key) {
        auto window = makeWindow(configuration(name, key));
        // Set before the window is shown and before a button can start the asking, so the first
        // interval is already a short one.
        window->qrRefresh().setTimings(quickTimings());
        window->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function must return the window.
        EXPECT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
        return window;
    }
    e2e::WindowPtr pairingWindow(const QString& name) {
        auto window = shownWindow(name, keyOf(name));
        // actionButton() counts from zero while the captions count from one: index 1 is the button
        // "2".
        window->actionButton(1)->click();  // "2 - Obter qrCode"
        return window;
    }

    size_t asked(const std::string& prefix, const QString& name) const {
        return simulator->requestsTo(prefix + name.toStdString()).size();
    }
    size_t codesAsked(const QString& name) const { return asked("/instance/connect/", name); }
    size_t statesAsked(const QString& name) const {
        return asked("/instance/connectionState/", name);
    }
    // No question about `name` goes out for a while.
    void expectQuiet(const QString& name) {
        // A request sent just before may reach the server a moment later.
        waitFor([] { return false; }, 300 * e2e::kComputeSlowdown);
        // Counted after the settling pause, so a late arrival belongs to the baseline and is not
        // taken for a new question.
        const size_t codes = codesAsked(name);
        const size_t states = statesAsked(name);
        // A condition that is never true makes waitFor use up its whole time. In 1500 ms, asking
        // that had not stopped would show about three code requests (every 400 ms) and up to ten
        // state requests (every 150 ms).
        waitFor([] { return false; }, kQuietMs);
        EXPECT_EQ(codesAsked(name), codes) << "no code is asked for";
        EXPECT_EQ(statesAsked(name), states) << "no state is asked for";
    }
    // isVisibleTo() asks whether the notice would show if the page did, so the answer does not
    // depend on the page or the window being on screen. A visible label with no text does not
    // count as a notice.
    static bool noticeShown(const app::TfrmEvolution& window) {
        return window.qrLinkedNotice()->isVisibleTo(window.pageQRCODE()) &&
               !window.qrLinkedNotice()->text().isEmpty();
    }

    static inline std::map<e2e::Line, std::unique_ptr<e2e::Simulator>> servers;
    // Not owned: it points into `servers`, which keeps the simulator alive between tests.
    e2e::Simulator* simulator;
};

TEST_P(Pairing, TheCodeIsRenewedWhileItsPageIsInSightAndNotAfterItIsLeft) {
    const QString name = QStringLiteral("renova");
    auto window = pairingWindow(name);
    // The click alone must bring the QR page forward; the test does not turn to it itself.
    ASSERT_EQ(window->pageControl()->currentWidget(), window->pageQRCODE());
    QList<QImage> pictures;
    // Polls the picture and keeps it when its pixels differ from the last one kept. Three kept
    // pictures mean the first code and two renewals; the same picture seen at many polls counts
    // once. The list holds its own QImage values, so a later change in the window leaves them as
    // they were.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage& shown = window->qrImage();
            if (!shown.isNull() && (pictures.isEmpty() || pictures.back() != shown))
                pictures << shown;
            return pictures.size() >= 3;
        },
        2 * kStepMs))
        << "pictures seen: " << pictures.size();
    EXPECT_GE(codesAsked(name), 3u);
    EXPECT_GE(statesAsked(name), 1u) << "the state is asked too";
    EXPECT_TRUE(window->qrNote()->text().isEmpty());

    window->pageControl()->setCurrentWidget(window->pageConfiguracao());
    expectQuiet(name);

    // Back on the page, the asking goes on where it was.
    const size_t before = codesAsked(name);
    window->pageControl()->setCurrentWidget(window->pageQRCODE());
    EXPECT_TRUE(waitFor([&] { return codesAsked(name) > before; }, kStepMs));

    // The QR page is still the current tab here, so this checks that hiding the whole window stops
    // the asking too, not just a change of tab.
    window->hide();
    expectQuiet(name);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_P(Pairing, ALinkedPhoneIsSaidOnTheQrPageAndInTheLog) {
    const e2e::LogCapture log;
    const QString name = QStringLiteral("liga");
    auto window = pairingWindow(name);
    // A code must be on screen first; otherwise the later check for an empty picture would pass
    // without the notice having replaced anything.
    ASSERT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }, kStepMs));
    EXPECT_FALSE(noticeShown(*window));

    simulator->setState(name.toStdString(), "open");  // the phone has scanned the code
    ASSERT_TRUE(waitFor([&] { return noticeShown(*window); }, kStepMs));
    EXPECT_TRUE(window->qrImage().isNull()) << "the picture gives way to the notice";
    EXPECT_FALSE(window->findChild<QLabel*>("Image1")->isVisibleTo(window->pageQRCODE()));
    const QString notice = window->qrLinkedNotice()->text();
    EXPECT_TRUE(notice.contains(utf8(shown::kQrConectado))) << notice.toStdString();
    // This wording is for an instance found open when "2" is pressed. Here the link came about
    // during the pairing, so the notice must use the other text.
    EXPECT_FALSE(notice.contains(utf8(shown::kQrJaConectada).toHtmlEscaped()));
    EXPECT_TRUE(notice.contains(utf8(shown::kQrConfirme).toHtmlEscaped())) << notice.toStdString();
    // Who is linked, from the server's list of instances (each line names it its own way).
    const QRegularExpression number(utf8(shown::kQrNumero) + "55119[0-9]{8}");
    // The number comes from a further request, after the notice is already up, so it needs a wait
    // of its own. The pattern accepts 55119 and eight more digits.
    ASSERT_TRUE(waitFor([&] { return window->qrLinkedNotice()->text().contains(number); }, kStepMs))
        << window->qrLinkedNotice()->text().toStdString();
    EXPECT_TRUE(window->qrLinkedNotice()->text().contains("Atendimento liga"));
    // The list may hold requests from earlier tests on this simulator, so the last one is
    // examined. It must carry the key of the instance being paired.
    const json listed = simulator->requestsTo("/instance/fetchInstances");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back()["headers"]["apikey"], keyOf(name).toStdString());

    expectQuiet(name);
    const QStringList lines = log.lines("pairing");
    // Exactly two lines, in this order: the link, then the account behind it. They are read after
    // the quiet spell, so a line repeated by further polling would have shown up.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("\tinstance=liga\toutcome=linked")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("\toutcome=account\tnumber=55119")) << lines[1].toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_P(Pairing, TheQrButtonOnAnOpenInstanceSaysItIsConnected) {
    const QString name = QStringLiteral("aberta");
    auto window = pairingWindow(name);
    ASSERT_TRUE(waitFor([&] { return noticeShown(*window); }, kStepMs));
    EXPECT_TRUE(
        window->qrLinkedNotice()->text().contains(utf8(shown::kQrJaConectada).toHtmlEscaped()))
        << window->qrLinkedNotice()->text().toStdString();
    EXPECT_TRUE(window->qrImage().isNull()) << "no old code is shown";
    expectQuiet(name);
    // An exact count works because no other test uses "aberta". The single request is the one
    // whose answer told that the instance was open.
    EXPECT_EQ(codesAsked(name), 1u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_P(Pairing, AServerWithoutACodeYetIsSaidUnderTheEmptyPicture) {
    const QString name = QStringLiteral("semcodigo");
    // A server that has no link to WhatsApp makes no code.
    simulator->setFaults(json::array({{{"path", "/instance/connect/semcodigo"},
                                       {"kind", "status"},
                                       {"status", 200},
                                       {"body", R"({"count":0})"}}}));
    auto window = pairingWindow(name);
    // The fault was laid before the click, so even the first answer has no code. Reaching a third
    // request shows that such an answer does not end the asking.
    ASSERT_TRUE(waitFor([&] { return codesAsked(name) >= 3; }, kStepMs)) << "it keeps asking";
    EXPECT_EQ(window->qrNote()->text(), utf8(shown::kQrAindaSemCodigo));
    EXPECT_TRUE(window->qrImage().isNull());

    // An empty list takes the faults off. The window is not touched again, so the picture that
    // follows comes from its own next request.
    simulator->setFaults(json::array());  // the server has made its code
    ASSERT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }, kStepMs));
    EXPECT_TRUE(window->qrNote()->text().isEmpty());
}

TEST_P(Pairing, TheSameCountIsTheSameCode) {
    const QString name = QStringLiteral("mesmo");
    // The answer needs a real picture the window can decode, so a small black PNG is made in
    // memory instead of being read from a file.
    QImage code(64, 64, QImage::Format_RGB32);
    code.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    code.save(&buffer, "PNG");
    // The same body goes out at every request with "count" fixed at 1, as from a server that has
    // not renewed its code.
    const json answer = {{"pairingCode", nullptr},
                         {"code", "2@abc"},
                         {"base64", "data:image/png;base64," + png.toBase64().toStdString()},
                         {"count", 1}};
    simulator->setFaults(json::array({{{"path", "/instance/connect/mesmo"},
                                       {"kind", "status"},
                                       {"status", 200},
                                       {"body", answer.dump()}}}));
    auto window = pairingWindow(name);
    ASSERT_TRUE(waitFor([&] { return codesAsked(name) >= 4; }, kStepMs));
    // Four or more requests were answered, yet codesShown() stays at 1: a repeated count is not
    // taken as a new code.
    EXPECT_EQ(window->qrRefresh().codesShown(), 1) << "the server had not renewed it";
    EXPECT_FALSE(window->qrImage().isNull());
    // The simulator serves later tests as well, so the fixed answer is removed here.
    simulator->setFaults(json::array());
}

struct GiveUpCase {
    const char* what;
    const char* name;
    int giveUpAfterMs;  // the window's own bound
    bool serverCloses;  // the server ends the pairing after its limit of codes
};

TEST_P(Pairing, WithoutAScanTheAskingEndsAndSaysHowToTryAgain) {
    // Each case leaves one cause possible. The first has a short limit and a server that stays
    // open; the second has a server that closes and a limit of 120 s, well beyond the wait. Both
    // must end in the same note.
    const GiveUpCase cases[] = {
        {"the window's time is up", "desiste", 1500 * e2e::kComputeSlowdown, false},
        {"the server has closed the pairing", "fecha", 120000, true},
    };
    for (const GiveUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.name);
        // The steps of shownWindow() are repeated here because it would set quickTimings() as they
        // are, without this case's own limit.
        auto window = makeWindow(configuration(name, keyOf(name)));
        app::QrRefreshTimings timings = quickTimings();
        timings.giveUpAfterMs = c.giveUpAfterMs;
        window->qrRefresh().setTimings(timings);
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
        window->actionButton(1)->click();
        ASSERT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }, kStepMs));
        if (c.serverCloses) simulator->setState(c.name, "close");
        ASSERT_TRUE(
            waitFor([&] { return window->qrNote()->text() == utf8(shown::kQrEncerrado); }, kStepMs))
            << window->qrNote()->text().toStdString();
        EXPECT_TRUE(window->qrImage().isNull()) << "no dead code stays";
        expectQuiet(name);

        // "2" starts afresh.
        if (c.serverCloses) simulator->setState(c.name, "connecting");
        const size_t before = codesAsked(name);
        // Leaves the QR page first, so the second press of "2" starts from the configuration page
        // as the first one did.
        window->pageControl()->setCurrentWidget(window->pageConfiguracao());
        window->actionButton(1)->click();
        EXPECT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }, kStepMs));
        EXPECT_GT(codesAsked(name), before);
        EXPECT_TRUE(window->qrNote()->text().isEmpty());
    }
}

// The ids of the messages the server keeps for the shop (1.x a list, 2.x pages of records).
QStringList storedIds(const e2e::Simulator& simulator) {
    const json answer = simulator.storedMessages(e2e::kShop);
    // Brings both answer shapes down to one list, so the loop below need not know which line it
    // reads.
    const json list = answer.is_array() ? answer : answer["messages"]["records"];
    QStringList ids;
    for (const json& message : list) ids << QString::fromStdString(message["key"]["id"]);
    return ids;
}

// The message id a status line names.
QString idOnLine(const QString& line) {
    // Takes all that follows the first label, without the spaces around it. A line that lacks the
    // label gives an empty string, which the caller checks for.
    return line.section(QString::fromUtf8(shown::kEnvioId), 1).trimmed();
}

TEST_P(Pairing, ATestSendThatWentOutIsSaidOnTheSetUpPage) {
    auto window = shownWindow(e2e::kShop, e2e::kShopKey);
    window->actionButton(2)->click();  // "3" hands name and key to the client
    // The answer to "3" comes as a box of its own. It is dropped here so that the later checks
    // count the boxes of the sends alone.
    messages.clear();
    window->edtContato()->setText("(11) 98765-4321");

    const QStringList before = storedIds(*simulator);
    window->actionButton(3)->click();  // "4 - Enviar mensagem de texto"
    // Read with no wait in between: the send is finished and its line written by the time click()
    // returns. The contact "(11) 98765-4321" must appear as 5511987654321, its digits alone with
    // 55 in front.
    const QString textLine = window->sendStatus()->text();
    EXPECT_TRUE(textLine.contains(utf8(shown::kEnvioTextoOk) + "5511987654321"))
        << textLine.toStdString();
    const QString textId = idOnLine(textLine);
    EXPECT_FALSE(textId.isEmpty()) << textLine.toStdString();
    EXPECT_TRUE(storedIds(*simulator).contains(textId)) << "the server's id for the message";
    // The list taken before the click shows that the id belongs to this send and not to a message
    // already stored.
    EXPECT_FALSE(before.contains(textId));
    EXPECT_TRUE(window->sendStatus()->isVisibleTo(window->pageConfiguracao()));

    chosenFile = dir.filePath("anexo.pdf");
    fixture::writeFile(chosenFile, "%PDF");
    window->actionButton(4)->click();  // "5 - Enviar anexo"
    const QString mediaLine = window->sendStatus()->text();
    EXPECT_TRUE(mediaLine.contains(utf8(shown::kEnvioAnexoOk).arg("anexo.pdf") + "5511987654321"))
        << mediaLine.toStdString();
    const QString mediaId = idOnLine(mediaLine);
    EXPECT_TRUE(storedIds(*simulator).contains(mediaId)) << mediaLine.toStdString();
    EXPECT_NE(mediaId, textId);
    EXPECT_TRUE(messages.isEmpty()) << "a send that went out shows no box";

    // A refused send keeps its box, and the line no longer claims a send.
    window->edtContato()->setText("123");
    window->actionButton(3)->click();
    // No box had been shown up to this point, so the single one is from the refused number "123".
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(window->sendStatus()->text().isEmpty());
}

struct StoredKeyCase {
    const char* what;
    QString keyArgument;
    QString keyUsed;  // what the key field holds and the requests carry
    bool stateShown;  // "3" answers the state; otherwise the server refuses the key
};

TEST_P(Pairing, VaziaTakesTheKeyTheCompanyKeepsForThatInstance) {
    const StoredKeyCase cases[] = {
        {"vazia over the stored key", "vazia", e2e::kShopKey, true},
        {"a key given is the key used", "outrachave0123456789ab", "outrachave0123456789ab", false},
    };
    for (const StoredKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is written before the window is made, because the key field must already hold
        // the stored key when the window comes up.
        fixture::createDados2(
            dados2(), json::array({{{"EVOA_NOME", "loja"}, {"EVOA_SENHA", e2e::kShopKey}}}));
        messages.clear();
        // The simulator's request list also holds those of earlier tests and of the case before.
        // Only the entries from this index on are checked for the key.
        const size_t before = simulator->requests().size();
        auto window = shownWindow(e2e::kShop, c.keyArgument);
        EXPECT_EQ(window->edtSenha()->text(), c.keyUsed);
        window->actionButton(2)->click();  // "3 - Status da instancia"
        ASSERT_EQ(messages.size(), 1);
        // One comparison serves both cases: the box begins with "open" for the shop's own key and
        // must not for the other key, which the server does not know.
        EXPECT_EQ(messages[0].startsWith("open\n"), c.stateShown) << messages[0].toStdString();
        const json requests = simulator->requests();
        ASSERT_GT(requests.size(), before);
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i]["headers"].value("apikey", ""), c.keyUsed.toStdString())
                << requests[i]["path"];
        }
        // Closed before the next round writes the same table anew.
        dataModule.ibdDADOS2.close();
        window.reset();
    }
}

// Each test runs once per line, and lineName() ends its name in place of a bare index. gtest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Lines, Pairing, ::testing::Values(e2e::Line::V1, e2e::Line::V2),
                         [](const auto& info) { return std::string(e2e::lineName(info.param)); });

}  // namespace
