// The set-up window on a desk whose settings hold no global key: it asks the person for
// it when the create needs it, and the key goes to the server and nowhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

#include "app/log/log.h"
#include "harness.h"
#include "tables_fixture.h"
#include "texts/shown_texts.h"
#include "window_bench.h"

namespace {

using nlohmann::json;

const QString kShop = QString::fromLatin1(e2e::kShop);
// The simulator's global key, typed by the person.
const QString kTyped = QString::fromLatin1(e2e::kGlobalKey);

// What this process writes to stderr while it lives, in a file of its own.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QByteArray text() {
        restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QString path_;
    int saved_ = -1;
};

// Every file under `folder` whose bytes hold `secret`.
QStringList filesHolding(const QString& folder, const QByteArray& secret) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) {
            found << file.fileName();
        }
    }
    return found;
}

// The paths of the requests, the create left out.
std::vector<std::string> pathsBesidesTheCreate(const json& requests) {
    std::vector<std::string> paths;
    for (const json& request : requests) {
        const std::string path = request.value("path", "");
        if (path != "/instance/create") paths.push_back(request.value("method", "") + " " + path);
    }
    return paths;
}

TEST(WindowWithoutGlobalKey, AsksOnceAndTheKeyGoesToTheCreateAlone) {
    e2e::Simulator simulator({e2e::kShopOpen});
    ASSERT_TRUE(simulator.started());
    e2e::WindowBench bench(simulator.url());
    bench.settings.globalApi.clear();
    fixture::createDados2(bench.dados2(), json::array());
    // The log in the bench's folder, so that the search of the folder covers it too; the
    // secrets of earlier tests forgotten, so only this run's own can hide the key.
    app::clearLogSecrets();
    const e2e::LogCapture log(bench.dir.path());
    StderrCapture captured(bench.dir.filePath("stderr.txt"));
    {
        auto window = bench.makeWindow(e2e::configuration("nova", "vazia"));
        int asked = 0;
        window->askGlobalKey = [&] {
            ++asked;
            return kTyped;
        };
        window->FormShow();
        EXPECT_EQ(asked, 0) << "asked only when the create needs it";
        window->actionButton(0)->click();
        EXPECT_EQ(asked, 1);
        const std::string instanceKey = window->edtSenha()->text().toStdString();
        ASSERT_FALSE(instanceKey.empty()) << "the server created the instance";
        e2e::rememberSecret(instanceKey);
        EXPECT_EQ(bench.messages, QStringList{QString::fromUtf8(shown::kConecteQrCode)});

        // A second create (the name exists now: refused, silently) uses the key given.
        window->actionButton(0)->click();
        EXPECT_EQ(asked, 1) << "held for the run";
        const json created = simulator.requestsTo("/instance/create");
        ASSERT_EQ(created.size(), 2u);
        for (const json& request : created)
            EXPECT_EQ(request["headers"]["apikey"], kTyped.toStdString());
        // Nothing else took it.
        for (const json& request : simulator.requests()) {
            if (request.value("path", "") == "/instance/create") continue;
            EXPECT_NE(request["headers"].value("apikey", ""), kTyped.toStdString())
                << request.dump();
        }

        // Test sends give log lines; none may carry the key, nor may the save.
        window->edtContato()->setText("11987654321");
        window->actionButton(3)->click();
        window->GravaInformacoes();
        EXPECT_EQ(bench.quits, 1);
        // The log knows it as a secret: no line can carry it, whatever the line quotes.
        EXPECT_EQ(app::hideSecrets("echo " + kTyped.toStdString()).find(kTyped.toStdString()),
                  std::string::npos);
    }
    const QByteArray errText = captured.text();
    EXPECT_FALSE(errText.isEmpty()) << "the log's lines reach stderr";
    EXPECT_FALSE(errText.contains(kTyped.toLatin1())) << errText.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(bench.dir.path()).filePath(app::kLogFileName)));
    EXPECT_EQ(filesHolding(bench.dir.path(), kTyped.toLatin1()), QStringList());
}

// One run of the set-up window's create for the shop, which the server has already.
struct CreateRun {
    QStringList messages;
    bool onQrPage = false;
    int quits = 0;
    int asked = 0;
    std::vector<std::string> paths;  // the requests but the create
    size_t creates = 0;
};

CreateRun createTheShop(bool globalKeyInSettings) {
    e2e::Simulator simulator({e2e::kShopOpen});
    EXPECT_TRUE(simulator.started());
    e2e::WindowBench bench(simulator.url());
    if (!globalKeyInSettings) bench.settings.globalApi.clear();
    CreateRun run;
    auto window = bench.makeWindow(e2e::configuration(kShop, e2e::kShopKey));
    window->askGlobalKey = [&run] {
        ++run.asked;
        return QString();  // cancelled
    };
    window->FormShow();
    window->actionButton(0)->click();
    EXPECT_TRUE(e2e::workersDone());  // the QR worker's request
    run.messages = bench.messages;
    run.onQrPage = window->pageControl()->currentWidget() == window->pageQRCODE();
    run.quits = bench.quits;
    run.paths = pathsBesidesTheCreate(simulator.requests());
    run.creates = simulator.requestsTo("/instance/create").size();
    if (!globalKeyInSettings) {
        window->actionButton(0)->click();  // cancelled is not refused for good: asked again
    }
    return run;
}

TEST(WindowWithoutGlobalKey, ACancelledQuestionIsLikeARefusedCreate) {
    const CreateRun refused = createTheShop(true);
    const CreateRun cancelled = createTheShop(false);
    EXPECT_EQ(refused.creates, 1u);
    EXPECT_EQ(refused.asked, 0) << "a key in the settings is not asked for";
    EXPECT_EQ(cancelled.creates, 0u);
    EXPECT_EQ(cancelled.asked, 2);
    EXPECT_EQ(cancelled.messages, refused.messages);
    // The shop's instance is paired already: there is no code to read, and the box says so.
    EXPECT_EQ(cancelled.messages, QStringList{QString::fromUtf8(shown::kQrJaConectada)});
    EXPECT_TRUE(refused.onQrPage);
    EXPECT_EQ(cancelled.onQrPage, refused.onQrPage);
    EXPECT_EQ(cancelled.quits, 0);
    EXPECT_EQ(refused.quits, 0);
    EXPECT_EQ(cancelled.paths, refused.paths) << "the state and the QR code, as after a refusal";
}

// A key the server refuses is said, logged (never the key), dropped and asked for again;
// the window ends only when the person closes it, also when the question is cancelled
// for an instance the server does not have.
TEST(WindowWithoutGlobalKey, ARefusedKeyIsAskedForAgainAndACancelKeepsTheWindowOpen) {
    const QString wrong = QStringLiteral("ffffffffffffffffffffffffffffffff");
    const struct {
        const char* what;
        QStringList typed;  // the answers, in turn; empty: cancelled
        QStringList shown;
        bool created;
    } kCases[] = {
        {"refused, then the right key",
         {wrong, kTyped},
         {QString::fromUtf8(shown::kChaveGlobalRecusada), QString::fromUtf8(shown::kConecteQrCode)},
         true},
        {"refused, then cancelled",
         {wrong, QString()},
         {QString::fromUtf8(shown::kChaveGlobalRecusada),
          QString::fromUtf8(shown::kInstanciaNaoVerificada)
              .replace(QStringLiteral("{nome}"), QStringLiteral("nova"))
              .replace(QStringLiteral("{motivo}"), QString::fromUtf8(shown::kMotivoSemInstancia))},
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        e2e::Simulator simulator({e2e::kShopOpen});
        ASSERT_TRUE(simulator.started());
        e2e::WindowBench bench(simulator.url());
        bench.settings.globalApi.clear();
        fixture::createDados2(bench.dados2(), json::array());
        app::clearLogSecrets();
        const e2e::LogCapture log(bench.dir.path());
        auto window = bench.makeWindow(e2e::configuration("nova", "vazia"));
        int asked = 0;
        window->askGlobalKey = [&] { return c.typed.value(asked++); };
        window->FormShow();
        window->actionButton(0)->click();
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(bench.messages, c.shown);
        EXPECT_EQ(bench.quits, 0) << "the window ends only when the person closes it";
        EXPECT_EQ(window->edtSenha()->text().isEmpty(), !c.created);
        EXPECT_EQ(window->pageControl()->currentWidget(),
                  c.created ? window->pageQRCODE() : window->pageConfiguracao());
        const QStringList notes =
            log.lines("note").filter(QString::fromUtf8("chave global recusada"));
        EXPECT_EQ(notes.size(), 1) << log.lines("note").join('\n').toStdString();
        EXPECT_EQ(filesHolding(bench.dir.path(), wrong.toLatin1()), QStringList());
        EXPECT_EQ(simulator.requestsTo("/instance/create").size(), c.created ? 2u : 1u);
    }
}

}  // namespace
