// The window's actions: what the set-up buttons, the show handler and the save on
// closing do. Building the window is main_window.cpp; the dispatch side is
// main_window_dispatch.cpp.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTime>
#include <QTimer>

#include "api/errors.h"
#include "app/dispatch/connection_watch.h"
#include "app/dispatch/desk_condition.h"
#include "app/dispatch/dispatcher.h"
#include "app/dispatch/refusal_words.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/messages.h"
#include "guard.h"
#include "main_window.h"
#include "qr_image.h"
#include "store/table.h"

namespace app {

namespace {

// The connection state's words, and what each means to the person reading the box.
struct StateMeaning {
    const char* word;
    const char* meaning;
};
const StateMeaning kStateMeanings[] = {
    {"open", texto::kEstadoOpen},
    {"connecting", texto::kEstadoConnecting},
    {"close", texto::kEstadoClose},
};

// The server's word first, as it came, then its meaning when the word is a known one.
QString stateInWords(const std::string& state) {
    QString text = QString::fromStdString(state);
    for (const StateMeaning& known : kStateMeanings) {
        if (state == known.word) text += QStringLiteral("\n\n") + QString::fromUtf8(known.meaning);
    }
    return text;
}

QString sentLine(bool document, const std::string& path, const std::string& number,
                 const std::string& messageId) {
    const QString what = document ? QString::fromUtf8(texto::kEnvioAnexoOk)
                                        .arg(QFileInfo(QString::fromStdString(path)).fileName())
                                  : QString::fromUtf8(texto::kEnvioTextoOk);
    const QString id = messageId.empty()
                           ? QString::fromUtf8(texto::kEnvioSemId)
                           : QString::fromUtf8(texto::kEnvioId) + QString::fromStdString(messageId);
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + what +
           QString::fromStdString(number) + QLatin1Char('\n') + id;
}

bool statusIs(const std::exception_ptr& failure, long status) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        return error.status() == status;
    } catch (...) {
    }
    return false;
}

// Why the set-up window could not check the instance, in the words of its box.
std::string whyNotChecked(const std::exception_ptr& failure) {
    if (statusIs(failure, 401) || statusIs(failure, 403)) return texto::kMotivoSenhaRecusada;
    if (statusIs(failure, 404)) return texto::kMotivoSemInstancia;
    return texto::kMotivoSemResposta;
}

// The key the company's table keeps for the instance `name`, empty when it keeps none;
// the table is left open on its first row.
std::string storedKeyOf(store::Table& dados2, const std::string& name) {
    dados2.open();
    dados2.first();
    if (dados2.isEmpty() || dados2.fieldText("EVOA_NOME") != name) return {};
    return dados2.fieldText("EVOA_SENHA");
}

}  // namespace

// --- start-up -------------------------------------------------------------------

void TfrmEvolution::FormShow() {
    launch_ = readLaunch(arguments_, QString::fromStdString(settings_.chaveInstanciaPadrao));
    commandLineRead_ = true;
    edtNomeInstancia_->setText(launch_.instanceName);
    edtSenha_->setText(launch_.instanceKey);
    if (configurationMode()) {
        if (launch_.instanceKey.isEmpty()) takeStoredKey();
        tabConfirma_->setVisible(true);
        pages_->setTabVisible(pages_->indexOf(tabAguarde_), false);
        timer_->stop();
        return;
    }
    // Shown again from the tray while the worker has a row in hand: the create and the state
    // check wait for the row's end, so that the client and the dispatcher are never used from
    // two threads at once.
    whenIdle([this] {
        Button1Click();
        // A connection that is down at start is the condition the ticks follow; only one
        // that stays down, or a refused state request, ends (through the dispatcher's hook).
        if (!ending_ && dispatcher_) dispatcher_->connected(launch_.singleMessage());
    });
}

void TfrmEvolution::takeStoredKey() {
    storedKeyTaken_ = false;
    if (dataModule_ == nullptr) return;
    store::Table& dados2 = dataModule_->ibdDADOS2;
    std::string key;
    try {
        key = storedKeyOf(dados2, launch_.instanceName.toStdString());
        dados2.close();
    } catch (const std::exception&) {
        // No company table (yet): the window goes on without a key, as it was opened.
        return;
    }
    if (key.empty()) return;
    addLogSecret(key);
    edtSenha_->setText(QString::fromStdString(key));
    storedKeyTaken_ = true;
}

// --- actions --------------------------------------------------------------------

void TfrmEvolution::handInstanceToClient() {
    vaVovazo_.setNomeInstancia(edtNomeInstancia_->text().toStdString());
    vaVovazo_.setChaveApi(edtSenha_->text().toStdString());
}

// The create is the one request of the program that takes the server's master key. A
// dispatch desk need not hold it: the instance exists already, and the create would only
// be refused. The person setting up gives it when it is needed, for this run alone.
bool TfrmEvolution::globalKeyAtHand() {
    if (!vaVovazo_.GlobalAPI().empty()) return true;
    if (!configurationMode()) {
        if (!createLeftOutNoted_) {
            logNote("note", QString::fromUtf8(texto::kNotaSemChaveGlobal));
            createLeftOutNoted_ = true;
        }
        return false;
    }
    // Without a name there is nothing to create, and nothing to ask for.
    if (vaVovazo_.NomeInstancia().empty()) return false;
    const std::string key = askGlobalKey().toStdString();
    if (key.empty()) return false;
    addLogSecret(key);
    vaVovazo_.setGlobalAPI(key);
    return true;
}

// A refusal of the name (it exists already) is expected and silent, and so is a create
// left out for want of the global key, or whose question was cancelled. A global key the
// server refuses is said, dropped and asked for again, until one is taken or the person
// cancels; a dispatch desk only logs it.
void TfrmEvolution::createInstance() {
    std::string ignored;
    while (globalKeyAtHand()) {
        if (vaVovazo_.CriarInstancia(ignored) || !statusIs(vaVovazo_.FalhaDaCriacao(), 401)) {
            return;
        }
        logNote("note", QString::fromUtf8(texto::kNotaChaveGlobalRecusada));
        vaVovazo_.setGlobalAPI({});
        if (!configurationMode()) return;
        showMessage(QString::fromUtf8(texto::kChaveGlobalRecusada));
    }
}

void TfrmEvolution::Button1Click() {
    try {
        handInstanceToClient();
        createInstance();
        // The creation reads either line's answer, so the run's first request stays the
        // creation; the line is known before anything that depends on it.
        serverLine_.prepare(vaVovazo_);
        vaVovazo_.StatusInstancia();
        if (!configurationMode()) {
            vaVovazo_.ObterQrCode();
            return;
        }
        // On the window the code is kept fresh while its page is in sight.
        qrRefresh_->begin();
        showMessage(QString::fromUtf8(texto::kConecteQrCode));
        pages_->setCurrentWidget(pageQRCODE_);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // In dispatch mode a server that is out of reach or restarting is left to the
        // connection check that follows, which waits for it.
        if (!configurationMode() && failurePasses(failure)) return;
        if (configurationMode()) {
            // The person is at the window: it stays open on the set-up page, and says so.
            logNote("note", QString::fromStdString(texto::kNotaInstanciaNaoVerificada +
                                                   failureText(failure)));
            pages_->setCurrentWidget(pageConfiguracao_);
            showMessage(QString::fromStdString(
                fillIn(fillIn(texto::kInstanciaNaoVerificada, "nome", vaVovazo_.NomeInstancia()),
                       "motivo", whyNotChecked(failure))));
            return;
        }
        bringToFront();
        endNotConnected("the instance could not be created or checked");
    }
}

void TfrmEvolution::Button5Click() {
    handInstanceToClient();
    if (configurationMode()) {
        qrRefresh_->begin();
    } else {
        vaVovazo_.ObterQrCode();
    }
    pages_->setCurrentWidget(pageQRCODE_);
}

void TfrmEvolution::Button4Click() {
    handInstanceToClient();
    auto state = std::make_shared<std::string>();
    startActionExchange([this, state] { *state = vaVovazo_.StatusInstancia().State; },
                        [state](const std::exception_ptr& failure) {
                            if (failure) std::rethrow_exception(failure);
                            showMessage(stateInWords(*state));
                        });
}

void TfrmEvolution::Button2Click() {
    const std::string contact = edtContato_->text().toStdString();
    const std::string text = memoText().toStdString();
    sendTest(contact, "",
             [this, contact, text] { return vaVovazo_.EnviarMensagemDeTexto(contact, text); });
}

void TfrmEvolution::Button3Click() {
    const QString file = chooseFile();
    if (file.isEmpty()) return;
    const std::string contact = edtContato_->text().toStdString();
    const std::string caption = memoText().toStdString();
    const std::string path = file.toStdString();
    sendTest(contact, path, [this, contact, caption, path] {
        return vaVovazo_.EnviarMensagemDeMidia(contact, "", caption, path);
    });
}

void TfrmEvolution::sendTest(const std::string& contact, const std::string& path,
                             std::function<std::string()> send) {
    // The instance on the page is the one tested, also when nothing was clicked before.
    handInstanceToClient();
    const std::string number = vaVovazo_.NormalizarNumero(contact);
    if (evolution::TApiVaVovazo::SoNumeros(contact).empty()) {
        sendStatus_->clear();
        logTestSend(!path.empty(), number, "no number in Contato: nothing sent", true, path);
        throw RefusalInWords(texto::kRecusaNumeroVazio);
    }
    auto outcome = std::make_shared<TestSendOutcome>();
    startActionExchange(
        [this, send = std::move(send), outcome] {
            serverLine_.prepare(vaVovazo_);
            outcome->messageId = sendInTheServersLine(send, outcome->note, outcome->advice);
        },
        [this, path, number, outcome](const std::exception_ptr& failure) {
            testSendEnded(path, number, *outcome, failure);
        },
        [this] { sendStatus_->setText(QString::fromUtf8(texto::kTesteEmAndamento)); });
}

void TfrmEvolution::testSendEnded(const std::string& path, const std::string& number,
                                  const TestSendOutcome& outcome,
                                  const std::exception_ptr& failure) {
    // Support reads the outcome in the log; the person at the window sees a send that went
    // out on the set-up page, and a failure in words in a box.
    const bool document = !path.empty();
    if (failure) {
        sendStatus_->clear();
        logTestSend(document, number, failureText(failure), true, path, vaVovazo_.VersionAPI(),
                    outcome.note);
        throw RefusalInWords(outcome.advice.empty() ? refusalInWords(failure, {number, {}, path})
                                                    : outcome.advice);
    }
    sendStatus_->setText(sentLine(document, path, number, outcome.messageId));
    const bool failed = outcome.messageId.empty();
    logTestSend(document, number, failed ? "the answer carries no message id" : outcome.messageId,
                failed, path, vaVovazo_.VersionAPI(), outcome.note);
}

std::string TfrmEvolution::sendInTheServersLine(const std::function<std::string()>& send,
                                                std::string& note, std::string& advice) {
    try {
        return send();
    } catch (const evolution::ProtocolError&) {
        const std::optional<ShapeRefusal> refusal =
            shapeRefusal(std::current_exception(), vaVovazo_.VersionAPI());
        if (!refusal) throw;
        const LineAgain again = serverLine_.afterShapeRefusal(vaVovazo_, *refusal);
        note = again.note;
        if (again.settingHolds) {
            advice = fixedLineFault(vaVovazo_.VersionAPI(), refusal->line, note).advice;
        }
        if (!again.sendAgain) throw;
    }
    note = std::string("refused in the other line's shapes; sent again in the ") +
           lineLabel(vaVovazo_.VersionAPI()) + " shapes";
    return send();
}

void TfrmEvolution::vaVovazoCriarInstancia(const evolution::TInstanceResponse& response) {
    edtNomeInstancia_->setText(QString::fromStdString(response.InstanceName));
    edtSenha_->setText(QString::fromStdString(response.ApiKey));
    vaVovazo_.setChaveApi(response.ApiKey);
    addLogSecret(response.ApiKey);
}

void TfrmEvolution::vaVovazoObterQrCode(const std::string& base64QrCode) {
    // A picture that cannot be read leaves the previous one, without a word.
    const std::optional<QImage> image = decodeQrDataUrl(base64QrCode);
    if (!image) return;
    qrImage_ = *image;
    Image1_->setPixmap(QPixmap::fromImage(
        qrImage_.scaled(Image1_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// --- saving and ending ----------------------------------------------------------

void TfrmEvolution::GravaInformacoes() {
    store::Table& dados2 = dataModule_->ibdDADOS2;
    const std::string name = edtNomeInstancia_->text().toStdString();
    std::string key = edtSenha_->text().toStdString();
    // Opened with "vazia" for an instance the company already keeps, the window holds
    // no key: saving it so would throw the working key away.
    // A key taken from the table at the show is that same stored key.
    const std::string stored = storedKeyOf(dados2, name);
    const bool keepStoredKey =
        !stored.empty() && (key.empty() || (storedKeyTaken_ && key == stored));
    if (keepStoredKey) key = stored;
    dados2.edit();
    try {
        dados2.setFieldText("EVOA_NOME", name);
        dados2.setFieldText("EVOA_SENHA", key);
        dados2.post();
    } catch (...) {
        // A row locked by someone else, or text the field cannot hold: nothing is
        // written, and the next attempt starts afresh instead of finding this edit.
        dados2.cancel();
        throw;
    }
    setEndReason(keepStoredKey
                     ? "window closed; instance saved, no key given: the stored key is kept"
                     : "window closed; instance saved");
    quitWhenIdle(true);
}

}  // namespace app
