// The configuration window in-process, against the simulator: the person's
// clicks are made through the window's own buttons and handlers.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <map>
#include <memory>

#include "app/log/log.h"
#include "app/window/main_window.h"
#include "app/window/tray.h"
#include "harness.h"
#include "store/file_faults.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"
#include "ui/te_bit_btn2.h"
#include "window_bench.h"

namespace {

using nlohmann::json;

const QString kShop = QStringLiteral("loja");
// Seed for the simulator, read as name:key:state. The name has to match kShop, because the tests
// open the window with kShop and kShopKey and expect the server to know that pair.
const std::string kShopOpen = std::string("loja:") + e2e::kShopKey + ":open";
// Not yet paired: the server still has a QR code for it.
const QString kPairing = QStringLiteral("pareando");
const char kPairingKey[] = "pareandochave0123456789";
// Same form with the state "connecting": the instance exists on the server, yet a phone still has
// to be paired, so asking for it leads to the QR page.
const std::string kPairingConnecting = std::string("pareando:") + kPairingKey + ":connecting";

// The shown:: constants are plain char strings holding accented Portuguese, while the window and
// `messages` hold QStrings. Comparing through this keeps the accents intact.
QString utf8(const char* text) { return QString::fromUtf8(text); }

// The simulator records a request's body as a string inside the request's own JSON, hence the
// second parse. A request without a body, or with one that is not JSON, throws and so fails the
// test.
json body(const json& request) { return json::parse(request.at("body").get<std::string>()); }

// The window against a server of each line; the program finds the line out itself.
class ConfigurationWindow : public ::testing::TestWithParam<e2e::Line>, protected e2e::WindowBench {
protected:
    // The base class needs the server's address before any member of this class exists. That works
    // because serverOf is static: the first call starts the server if need be, and the second
    // finds the same one.
    ConfigurationWindow()
        : WindowBench(serverOf(GetParam()).url()), simulator(&serverOf(GetParam())) {}

    // Starts a server the first time its line is asked for and hands the same one to every later
    // test of that line. Instances created and requests recorded by one test are therefore still
    // there in the next, which is why the tests compare counts before and after, or read the last
    // request, rather than expect an empty record.
    static e2e::Simulator& serverOf(e2e::Line line) {
        std::unique_ptr<e2e::Simulator>& server = servers[line];
        if (!server) {
            server = std::make_unique<e2e::Simulator>(
                line, std::vector<std::string>{kShopOpen, kPairingConnecting});
        }
        return *server;
    }
    // Runs once, after the tests of both lines, since they belong to one instantiated suite. The
    // servers end here instead of during the destruction of statics at exit.
    static void TearDownTestSuite() { servers.clear(); }

    // A fatal failure in SetUp makes GoogleTest skip the test's body, so a server that did not
    // start is reported as that and not as a string of failed expectations.
    void SetUp() override { ASSERT_TRUE(simulator->started()); }

    size_t requestCount() const { return simulator->requests().size(); }
    // The shop's window, shown, `contact` in Contato, the messages so far forgotten.
    e2e::WindowPtr shopWindowWith(const QString& contact) {
        // Forgotten before the window is made, not after: a box raised while it is built or shown
        // still counts against the test.
        messages.clear();
        auto window = makeWindow(e2e::configuration(kShop, e2e::kShopKey));
        // The handler is called directly, so its work is done on return. Tests that call show()
        // instead have to wait for tabConfirma to appear.
        window->FormShow();
        window->edtContato()->setText(contact);
        return window;
    }
    // The questions for the server's version (GET "/") so far.
    size_t versionQuestions() const {
        size_t asked = 0;
        // Adds one for each request whose path is exactly "/". A request recorded without a path
        // gets the default "" and is not counted.
        for (const auto& request : simulator->requests()) asked += request.value("path", "") == "/";
        return asked;
    }
    // Takes the line under test along with the wrapper's and the member's names, so that a single
    // expectation in a test serves both lines.
    json text(const json& request) const {
        return e2e::messageMember(body(request), GetParam(), "textMessage", "text");
    }
    json media(const json& request, const char* name) const {
        return e2e::messageMember(body(request), GetParam(), "mediaMessage", name);
    }

    // GoogleTest builds a new fixture object for each test, so the servers have to be static to
    // outlive one.
    static inline std::map<e2e::Line, std::unique_ptr<e2e::Simulator>> servers;
    // Not owned: points into `servers` and stays valid until TearDownTestSuite.
    e2e::Simulator* simulator;
};

using e2e::configuration;
using e2e::LogCapture;
using e2e::waitFor;

// Every text the window shows, and every box its actions raise (the state, a test send,
// a refused one), holds no English word of the short list.
TEST_P(ConfigurationWindow, NoTextThePersonReadsIsInEnglish) {
    auto window = shopWindowWith(QStringLiteral("(11) 98765-4321"));
    window->actionButton(2)->click();  // the state
    window->actionButton(3)->click();  // a test text
    // Emptied only after the good send above, so the same button now takes the path of a refused
    // Contato.
    window->edtContato()->setText(QString());
    window->actionButton(3)->click();  // refused before any request
    QStringList texts = e2e::shownTexts(*window);
    texts << messages;
    // Three clicks, two boxes: the state and the refusal each raise one, while a test send that
    // goes out raises none. Without this check the loop below would pass just as well if no box
    // had come up.
    ASSERT_GE(messages.size(), 2) << messages.join('\n').toStdString();
    for (const QString& text : texts) {
        for (const char* word : shown::kPalavrasInglesas) {
            // Matched as a whole word, so an English word that is merely part of a longer
            // Portuguese one is no hit. The word enters the pattern unescaped: entries of the list
            // must hold no characters special to regular expressions.
            const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(QLatin1String(word)),
                                           QRegularExpression::CaseInsensitiveOption);
            EXPECT_FALSE(whole.match(text).hasMatch()) << word << " in: " << text.toStdString();
        }
    }
}

TEST_P(ConfigurationWindow, ConfigurationModeWaitsForThePerson) {
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    // Counted after the window is made, so the comparison below covers what FormShow does and
    // nothing earlier.
    const size_t before = requestCount();
    window->FormShow();
    // FormShow was called without show(), so isVisible() would be false for every child.
    // isVisibleTo asks instead whether the tab would be seen once the window is.
    EXPECT_TRUE(window->tabConfirma()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->pageControl()->isTabVisible(2));
    EXPECT_FALSE(window->TimerEnvioMensagem()->isActive());
    EXPECT_EQ(window->edtNomeInstancia()->text(), kShop);
    EXPECT_EQ(window->edtSenha()->text(), e2e::kShopKey);
    EXPECT_EQ(requestCount(), before) << "nothing happens until the person acts";
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(quits, 0);
}

TEST_P(ConfigurationWindow, CreatingAnInstanceFillsTheFieldsAndShowsTheQrCode) {
    // "vazia" in the key's place on the command line stands for no key: the field comes up empty,
    // as the expectation two lines down confirms.
    auto window = makeWindow(configuration("nova", "vazia"));
    window->FormShow();
    EXPECT_TRUE(window->edtSenha()->text().isEmpty());
    window->actionButton(0)->click();

    // Compares the whole list, so a second box, or a different one first, fails too.
    EXPECT_EQ(messages, QStringList{utf8(shown::kConecteQrCode)});
    EXPECT_EQ(window->pageControl()->currentWidget(), window->pageQRCODE());
    EXPECT_EQ(window->edtNomeInstancia()->text(), "nova");
    const std::string key = window->edtSenha()->text().toStdString();
    EXPECT_FALSE(key.empty()) << "the server's key";
    e2e::rememberSecret(key);
    // The field and the client must hold the same key. If only the field had been filled, the
    // requests after the creation would go out with the old, empty one.
    EXPECT_EQ(window->vaVovazo().ChaveApi(), key);
    const json created = simulator->requestsTo("/instance/create");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(body(created.back())["instanceName"], "nova");
    // A new instance has no key of its own yet, so its creation is authorised by the global key.
    // The state request that follows already carries the instance's.
    EXPECT_EQ(created.back()["headers"]["apikey"], e2e::kGlobalKey);
    // The state request used the new key.
    EXPECT_EQ(simulator->requestsTo("/instance/connectionState/nova").back()["headers"]["apikey"],
              key);
    // The page is already in front when the click returns, but the picture comes later, so the
    // event loop has to run until it is there.
    EXPECT_TRUE(waitFor([&] { return !window->qrImage().isNull(); })) << "the QR picture arrives";
    EXPECT_EQ(quits, 0);
}

// The pairing instance is seeded in the server, so the creation step meets a name already taken.
// The only box is still the one asking to connect, and the key in the field stays as given.
TEST_P(ConfigurationWindow, CreatingAnExistingInstanceIsSilent) {
    auto window = makeWindow(configuration(kPairing, kPairingKey));
    window->FormShow();
    window->Button1Click();
    EXPECT_EQ(messages, QStringList{utf8(shown::kConecteQrCode)});
    EXPECT_EQ(window->edtSenha()->text(), kPairingKey);
    EXPECT_EQ(window->pageControl()->currentWidget(), window->pageQRCODE());
    EXPECT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }));
    EXPECT_EQ(quits, 0);
}

// The person is at the window: a refused key leaves it open on the set-up page, saying
// what was not done and what to check.
TEST_P(ConfigurationWindow, ARejectedKeyKeepsTheWindowOpenAndSaysWhatWasNotDone) {
    // The instance exists under another key, so the server refuses the request. This is the case
    // where the name is right and only the key is wrong.
    auto window = makeWindow(configuration(kShop, "chaveerrada"));
    window->FormShow();
    window->Button1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(utf8(shown::kMotivoSenhaRecusada)))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"loja\" não foi criada nem verificada"))
        << messages[0].toStdString();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(window->pageControl()->currentWidget(), window->pageConfiguracao());
    EXPECT_FALSE(window->TimerEnvioMensagem()->isActive());
}

TEST_P(ConfigurationWindow, StateIsShownAsTheServerSaysIt) {
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    window->FormShow();
    window->actionButton(2)->click();
    // The server's word as it came, then what it means.
    EXPECT_EQ(messages, QStringList{QStringLiteral("open\n\n") + utf8(shown::kEstadoOpen)});
}

TEST_P(ConfigurationWindow, QrButtonShowsTheQrPage) {
    auto window = makeWindow(configuration(kPairing, kPairingKey));
    window->FormShow();
    window->actionButton(1)->click();
    EXPECT_EQ(window->pageControl()->currentWidget(), window->pageQRCODE());
    EXPECT_TRUE(waitFor([&] { return !window->qrImage().isNull(); }));
    EXPECT_TRUE(messages.isEmpty());
}

// Follows one window through the state, a text, an attachment and a cancelled attachment. The
// steps depend on each other: the later counts of messages, log lines and version questions cover
// all that went before.
TEST_P(ConfigurationWindow, TestSendsCarryTheContactAndTheMemo) {
    // Made before the window, so that the lines of both test sends fall within the capture.
    const LogCapture log;
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    const size_t askedBefore = versionQuestions();
    window->FormShow();
    window->actionButton(2)->click();  // hands name and key to the client
    window->edtContato()->setText("(11) 98765-4321");

    window->actionButton(3)->click();
    const json text = simulator->requestsTo("/message/sendText/loja");
    ASSERT_FALSE(text.empty());
    // The punctuation goes and the country code 55 comes in front: "(11) 98765-4321" gives
    // 11987654321, then 5511987654321.
    EXPECT_EQ(body(text.back())["number"], "5511987654321");
    // `this->` is needed because the local variable `text` hides the fixture's method of that
    // name. The same holds for `media` further down.
    EXPECT_EQ(this->text(text.back()), window->memoText().toStdString());
    // Together with the equality above, this shows that the memo has line breaks as CR LF and that
    // they reach the server unchanged.
    EXPECT_NE(window->memoText().indexOf("\r\n"), -1);

    // The path the file dialog gives back in these tests. The file has to exist before the click,
    // since its content is what gets sent.
    chosenFile = dir.filePath("anexo.pdf");
    // Kept apart because chosenFile is cleared for the cancelled dialog, while the log check at
    // the end still needs the path.
    const QString chosenFileSent = chosenFile;
    fixture::writeFile(chosenFile, "%PDF");
    window->actionButton(4)->click();
    const json media = simulator->requestsTo("/message/sendMedia/loja");
    ASSERT_FALSE(media.empty());
    const json mediaBody = body(media.back());
    EXPECT_EQ(mediaBody["number"], "5511987654321");
    EXPECT_EQ(this->media(media.back(), "caption"), window->memoText().toStdString());
    EXPECT_EQ(this->media(media.back(), "fileName"), "anexo.pdf");
    EXPECT_TRUE(QFile::exists(chosenFile)) << "a test attachment is never deleted";
    EXPECT_EQ(versionQuestions(), askedBefore + 1) << "the line is asked once per window";

    // A cancelled dialog sends nothing, also after an earlier pick.
    const size_t before = requestCount();
    // An empty path is how a cancelled dialog looks to the window. The path of the earlier pick
    // must not be used again in its place.
    chosenFile.clear();
    window->actionButton(4)->click();
    EXPECT_EQ(requestCount(), before);
    // The single box is the state's, from the first click. Neither the two sends nor the cancelled
    // dialog raised one.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("open\n")) << messages[0].toStdString();

    // Support reads in the log whether each test went out.
    const QStringList tests = log.lines("test");
    // Two lines for three clicks on the test buttons: the cancelled dialog leaves no line.
    ASSERT_EQ(tests.size(), 2) << log.lines("test").join('\n').toStdString();
    EXPECT_TRUE(tests[0].contains("\tkind=text\tnumber=5511987654321\tid="))
        << tests[0].toStdString();
    EXPECT_TRUE(tests[1].contains("\tkind=document\tnumber=5511987654321\tid="))
        << tests[1].toStdString();
    EXPECT_TRUE(tests[1].endsWith("\tpath=" + chosenFileSent)) << tests[1].toStdString();
}

// "4" and "5" hand the page's instance to the client as "1" to "3" do: clicked first, they
// still go to that instance, not to a route without a name.
TEST_P(ConfigurationWindow, ATestSendBeforeAnyActionGoesToTheInstanceOnThePage) {
    const struct {
        const char* what;
        int button;
        const char* route;
    } kCases[] = {{"4, a text", 3, "/message/sendText/"},
                  {"5, a document", 4, "/message/sendMedia/"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const LogCapture log;
        // A new window for each case: in a window already used, an earlier click would have handed
        // the instance over and the case would prove nothing.
        auto window = shopWindowWith(QStringLiteral("11987654321"));
        chosenFile = dir.filePath("anexo.pdf");
        fixture::writeFile(chosenFile, "%PDF");
        const std::string route = c.route;
        const size_t toShop = simulator->requestsTo(route + "loja").size();
        // The route without a name matches sends to any instance, the shop's included. Both counts
        // rising by exactly one means that the one send went to the shop; a nameless route would
        // raise this count alone.
        const size_t toAnyone = simulator->requestsTo(route).size();
        window->actionButton(c.button)->click();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(simulator->requestsTo(route + "loja").size(), toShop + 1);
        EXPECT_EQ(simulator->requestsTo(route).size(), toAnyone + 1);
        const QStringList tests = log.lines("test");
        ASSERT_EQ(tests.size(), 1);
        EXPECT_TRUE(tests[0].contains("\tnumber=5511987654321\tid=")) << tests[0].toStdString();
    }
}

// A refused test send says in words what to do; the server's own text is the log's. A
// Contato with no digit in it (empty, or text without a number) is refused here, before
// any request.
TEST_P(ConfigurationWindow, ARefusedTestSendSaysWhatToDo) {
    // Builds the expected box by putting the contact where the text has {contato}, so "abc" must
    // be quoted back to the person as typed.
    const auto noDigitIn = [](const char* contact) {
        return utf8(shown::kRecusaContatoSemAlgarismo).replace("{contato}", utf8(contact));
    };
    const struct {
        const char* what;
        const char* contact;
        QString shown;  // what the box says, in part
        bool sent;
    } kCases[] = {
        {"not on WhatsApp", "123", utf8(" não tem WhatsApp: confira o número em Contato"), true},
        {"nothing in Contato", "  ", utf8(shown::kRecusaNumeroVazio), false},
        {"letters and no digit", "abc", noDigitIn("abc"), false},
        {"signs and no digit", "(--)", noDigitIn("(--)"), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const LogCapture log;
        auto window = shopWindowWith(QString::fromUtf8(c.contact));
        const size_t sends = simulator->requestsTo("/message/").size();
        const size_t requests = requestCount();
        window->actionButton(3)->click();
        // Counts every route under /message/, so a refused contact cannot slip out as another kind
        // of message unnoticed.
        EXPECT_EQ(simulator->requestsTo("/message/").size(), sends + (c.sent ? 1 : 0));
        if (!c.sent) EXPECT_EQ(requestCount(), requests) << "no request reaches the server";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(c.shown)) << messages[0].toStdString();
        // The person gets words, not a status code. The log line checked below carries the
        // technical reason instead.
        EXPECT_FALSE(messages[0].contains("HTTP")) << messages[0].toStdString();
        const QStringList tests = log.lines("test");
        ASSERT_EQ(tests.size(), 1);
        EXPECT_TRUE(tests[0].contains("\terror=")) << tests[0].toStdString();
        // Part of the server's own answer. It appears only where a request was made, so the cases
        // refused locally are not checked for it.
        if (c.sent) EXPECT_TRUE(tests[0].contains("exists")) << tests[0].toStdString();
    }
}

struct CloseCase {
    // Printed by SCOPED_TRACE when an expectation in the loop fails, to tell which case it was.
    const char* what;
    json rows;
    int closeBy;  // 0 close box, 1 Confirm, 2 Cancel
};

// Each way out must write name and key into the first row and leave the rest alone. With no row to
// edit, one is added.
TEST_P(ConfigurationWindow, ClosingSavesTheInstanceIntoTheCompanyTable) {
    const json twoRows =
        json::array({{{"RAZAO", "Loja Um"}, {"EVOA_NOME", "antiga"}, {"EVOA_SENHA", "x"}},
                     {{"RAZAO", "Loja Dois"}, {"EVOA_NOME", "outra"}}});
    const CloseCase cases[] = {
        {"close box edits the first row", twoRows, 0},
        {"Confirm", twoRows, 1},
        {"Cancel saves like Confirm", twoRows, 2},
        {"an empty table gets one row", json::array(), 1},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is made anew for each case, so a row saved by the previous way out cannot make
        // the next one pass.
        fixture::createDados2(dados2(), c.rows);
        quits = 0;
        auto window = makeWindow(configuration(kShop, e2e::kShopKey));
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
        if (c.closeBy == 0) window->close();
        if (c.closeBy == 1) window->btnConfirma()->click();
        if (c.closeBy == 2) window->btnCancelar()->click();
        // Lets go of the program's hold on the table before the file is read here and created
        // again in the next round.
        dataModule.ibdDADOS2.close();
        EXPECT_EQ(quits, 1);
        const json rows = fixture::dump(dados2());
        // Two rows stay two; none becomes one, through the lower bound of 1. A save that appended
        // instead of editing would give three.
        ASSERT_EQ(rows.size(), std::max<size_t>(c.rows.size(), 1));
        EXPECT_EQ(rows[0]["EVOA_NOME"], "loja");
        EXPECT_EQ(rows[0]["EVOA_SENHA"], e2e::kShopKey);
        if (c.rows.size() == 2) {
            // Columns the window does not deal with, and the rows after the first, keep what they
            // had.
            EXPECT_EQ(rows[0]["RAZAO"], "Loja Um");
            EXPECT_EQ(rows[1]["EVOA_NOME"], "outra");
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
}

// What the table holds, what the command line gives, and the key that must be in the row after
// closing.
struct StoredKeyCase {
    const char* what;
    json stored;  // the company's row before
    QString name;
    QString keyArgument;
    const char* savedKey;
    bool kept;  // the end line says the stored key was kept
};

// Closing saves on every way out; a window that holds no key must not wipe the key
// the company keeps for that same instance.
TEST_P(ConfigurationWindow, ClosingWithoutAKeyKeepsTheStoredKeyOfThatInstance) {
    const char* stored = "guardadachave0123456789";
    e2e::rememberSecret(stored);
    // The stored key survives only when no key is given and the stored name equals the window's.
    // For "nova" over "antiga" the row takes the new name with an empty key, since the old key
    // belongs to the other instance.
    const StoredKeyCase cases[] = {
        {"vazia over the same instance",
         {{"EVOA_NOME", "loja"}, {"EVOA_SENHA", stored}},
         kShop,
         "vazia",
         stored,
         true},
        {"a key given replaces the stored one",
         {{"EVOA_NOME", "loja"}, {"EVOA_SENHA", stored}},
         kShop,
         e2e::kShopKey,
         e2e::kShopKey,
         false},
        {"vazia for another instance",
         {{"EVOA_NOME", "antiga"}, {"EVOA_SENHA", stored}},
         "nova",
         "vazia",
         "",
         false},
        {"vazia over an instance with no key stored",
         {{"EVOA_NOME", "loja"}},
         kShop,
         "vazia",
         "",
         false},
    };
    for (const StoredKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LogCapture log;
        fixture::createDados2(dados2(), json::array({c.stored}));
        quits = 0;
        auto window = makeWindow(configuration(c.name, c.keyArgument));
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
        window->btnCancelar()->click();
        dataModule.ibdDADOS2.close();
        EXPECT_EQ(quits, 1);
        const json rows = fixture::dump(dados2());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["EVOA_NOME"], c.name.toStdString());
        EXPECT_EQ(rows[0]["EVOA_SENHA"], c.savedKey);
        // The end line is written by this call, which must come before the log is read: in these
        // tests closing the window only raises `quits`, and the process goes on.
        app::logEnd();
        const QStringList ends = log.lines("end");
        ASSERT_EQ(ends.size(), 1);
        // Checked both ways: the note must be there when the key was kept, and absent when it was
        // replaced or there was none to keep.
        EXPECT_EQ(ends[0].contains(QStringLiteral("a chave gravada fica")), c.kept)
            << ends[0].toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
}

TEST_P(ConfigurationWindow, AFailedSaveKeepsTheWindowOpen) {
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));  // no DADOS2.dbf
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    // The table is missing, so the save fails. The close must then be refused with exactly one
    // box, or the person would lose the configuration without knowing.
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(messages.size(), 1);
}

TEST_P(ConfigurationWindow, ALockedCompanyRowKeepsTheWindowOpenUntilItCanBeSaved) {
    fixture::createDados2(dados2(), json::array({{{"RAZAO", "Loja Um"}, {"EVOA_NOME", "antiga"}}}));
    const json before = fixture::dump(dados2());
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    {
        // Held until the end of this block. The second close, after it, meets a free row.
        fixture::HeldLock lock(dados2(), 1);  // the business application is editing the row
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quits, 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.front().contains(utf8("o registro 1 de DADOS2.dbf está travado")))
            << messages.front().toStdString();
        // Read while the lock is still held: the refused close must have left every column as it
        // was, not only the name.
        EXPECT_EQ(fixture::dump(dados2()), before);
    }
    // Cleared so that the later check speaks of the second close alone.
    messages.clear();
    window->close();  // the person tries again once the row is free
    dataModule.ibdDADOS2.close();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(fixture::dump(dados2())[0]["EVOA_NOME"], "loja");
}

// Here the whole table is held, not one row, so the box names the file and no record number. The
// way back is the same: the window stays, and a close after the release saves.
TEST_P(ConfigurationWindow, ACompanyTableInExclusiveUseIsReportedLikeALockedRow) {
    fixture::createDados2(dados2(), json::array({{{"RAZAO", "Loja Um"}, {"EVOA_NOME", "antiga"}}}));
    const json before = fixture::dump(dados2());
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    {
        const auto exclusive = fixture::HeldLock::exclusive(dados2());
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quits, 0);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(
            messages.front().contains(utf8("DADOS2.dbf está em uso exclusivo por outro programa")))
            << messages.front().toStdString();
        EXPECT_EQ(fixture::dump(dados2()), before);
    }
    messages.clear();
    window->close();
    dataModule.ibdDADOS2.close();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(fixture::dump(dados2())[0]["EVOA_NOME"], "loja");
}

// The company's table on a network drive that drops as the window closes: each file call of
// the save on closing failed in turn (open, read, lock, write of DADOS2.dbf). The window
// stays open and names the file, the row keeps the old instance and key together (never the
// new name with the old key), and the next close saves both.
TEST_P(ConfigurationWindow, EachFileCallOfTheSaveOnClosingFailedLeavesTheRowWholeAndTheWindowOpen) {
    int faulted = 0;
    // Round n makes the nth call on the table fail. If the save made 9 calls, round 10 would
    // inject nothing and end the loop with `faulted` at 9. The 200 only bounds the loop.
    for (int n = 1; n <= 200; ++n) {
        SCOPED_TRACE("DADOS2.dbf call " + std::to_string(n) + " failed");
        fixture::createDados2(
            dados2(),
            json::array(
                {{{"RAZAO", "Loja Um"}, {"EVOA_NOME", "antiga"}, {"EVOA_SENHA", "velha"}}}));
        const json before = fixture::dump(dados2());
        quits = 0;
        messages.clear();
        auto window = makeWindow(configuration(kShop, e2e::kShopKey));
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
        // Planned after the window is up, so that the counting starts with the calls made by the
        // close and not by showing the window.
        store::planFileFaults(std::to_string(n) + "@dados2.dbf");
        window->close();
        // Asked before the plan is replaced by an empty one, while the answer still concerns this
        // close.
        const bool injected = store::fileFaultInjected();
        // The dump, and the second close if there is one, must run without faults; otherwise they
        // could fail for a reason that is not under test.
        store::planFileFaults("");
        const json after = fixture::dump(dados2());
        // A failed call need not stop the save. When the row has the new name the window has
        // closed already, and the second close is skipped.
        const bool saved = after[0]["EVOA_NOME"] == "loja";
        if (!saved) {
            EXPECT_EQ(after, before) << "nothing half-written";
            EXPECT_EQ(quits, 0) << "the window stays open while nothing is saved";
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_TRUE(messages.back().contains(QStringLiteral("DADOS2.dbf")))
                << messages.back().toStdString();
            // Emptied before trying again, so the box of the failed close is not carried along.
            messages.clear();
            window->close();  // the drive is back
        }
        dataModule.ibdDADOS2.close();
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(fixture::dump(dados2())[0]["EVOA_NOME"], "loja");
        EXPECT_EQ(fixture::dump(dados2())[0]["EVOA_SENHA"], e2e::kShopKey);
        // The window goes before the next round creates the table again.
        window.reset();
        // Placed after the expectations, so the last round, with no fault, is also checked as a
        // plain save.
        if (!injected) break;
        ++faulted;
    }
    EXPECT_GE(faulted, 3) << "the save opens, reads, locks and writes the table";
    std::cout << "DADOS2.dbf calls of the save on closing faulted: " << faulted
              << ", rows half-written: 0\n";
}

// Unlike the close box and both buttons, ending from the tray quits at once and leaves the
// company's row as it was.
TEST_P(ConfigurationWindow, TheTrayMenuEndsWithoutSaving) {
    fixture::createDados2(dados2(), json::array({{{"EVOA_NOME", "antiga"}}}));
    const json before = fixture::dump(dados2());
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    window->TrayIcon1()->closeAction()->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fixture::dump(dados2()), before);
}

TEST_P(ConfigurationWindow, RestoringFromTheTrayReadsTheCommandLineAgain) {
    auto window = makeWindow(configuration("restaurada", "vazia"));
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    window->Button1Click();
    // The field must hold a key first; otherwise finding it empty after the restore would not show
    // that the command line was read again.
    ASSERT_FALSE(window->edtSenha()->text().isEmpty());
    // Hidden window and visible icon are set by hand, so the test does not depend on the desktop
    // having a notification area.
    window->hide();
    window->TrayIcon1()->show();
    window->TrayIcon1Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->TrayIcon1()->isVisible());
    // The command line says "vazia", so reading it again empties the field. This happens after the
    // click returns, hence the wait.
    EXPECT_TRUE(waitFor([&] { return window->edtSenha()->text().isEmpty(); }));
    EXPECT_EQ(window->edtNomeInstancia()->text(), "restaurada");
}

TEST_P(ConfigurationWindow, MinimisingHidesInTheTrayWhenThereIsOne) {
    auto window = makeWindow(configuration(kShop, e2e::kShopKey));
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->tabConfirma()->isVisible(); }));
    window->AppMinimize();
    // Without a notification area the window must stay reachable.
    EXPECT_EQ(window->isVisible(), !app::Tray::available());
    EXPECT_EQ(window->TrayIcon1()->isVisible(), app::Tray::available());
}

// With no arguments the window does not wait for anyone: FormShow itself creates the default
// instance, asks for its state and starts the sending timer, while the confirmation tab stays
// hidden.
TEST_P(ConfigurationWindow, NoArgumentsDispatchWithTheDefaultInstance) {
    auto window = makeWindow({});
    window->FormShow();
    EXPECT_EQ(window->edtNomeInstancia()->text(), "tarvo");
    EXPECT_EQ(window->edtSenha()->text(), e2e::kDefaultKey);
    EXPECT_TRUE(window->enviolocal());
    EXPECT_TRUE(window->launch().singleMessage());
    EXPECT_TRUE(window->TimerEnvioMensagem()->isActive());
    EXPECT_FALSE(window->tabConfirma()->isVisibleTo(window.get()));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const json created = simulator->requestsTo("/instance/create");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(body(created.back())["instanceName"], "tarvo");
    // The default key is sent as the token of the new instance, so the server takes the key the
    // window already shows instead of choosing one.
    EXPECT_EQ(body(created.back())["token"], e2e::kDefaultKey);
    EXPECT_FALSE(simulator->requestsTo("/instance/connectionState/tarvo").empty());
}

// Runs each test once per line. The name from lineName becomes part of the test's name, where
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigurationWindow,
                         ::testing::Values(e2e::Line::V1, e2e::Line::V2),
                         [](const auto& info) { return std::string(e2e::lineName(info.param)); });

}  // namespace
