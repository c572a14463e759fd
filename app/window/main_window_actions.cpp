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
#include "app/texts/log_texts.h"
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
    const Launch& launch = dispatch_->readCommandLine();
    edtNomeInstancia_->setText(launch.instanceName);
    edtSenha_->setText(launch.instanceKey);
    if (configurationMode()) {
        if (launch.instanceKey.isEmpty()) takeStoredKey();
        tabConfirma_->setVisible(true);
        pages_->setTabVisible(pages_->indexOf(tabAguarde_), false);
        return;
    }
    if (Tray::available()) tray_->show();
    followRecordCounts();
    // The create and the state check run on the worker; shown again from the tray while a
    // row is in hand, they wait for the row's end.
    const bool now = dispatch_->startDispatch(edtNomeInstancia_->text().toStdString(),
                                              edtSenha_->text().toStdString());
    if (now && exchangeStarted) exchangeStarted();
}

void TfrmEvolution::takeStoredKey() {
    storedKeyTaken_ = false;
    if (dataModule_ == nullptr) return;
    store::Table& dados2 = dataModule_->ibdDADOS2;
    std::string key;
    try {
        key = storedKeyOf(dados2, launch().instanceName.toStdString());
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
    dispatch_->setInstance(edtNomeInstancia_->text().toStdString(),
                           edtSenha_->text().toStdString());
}

void TfrmEvolution::Button1Click() {
    handInstanceToClient();
    if (!configurationMode()) {
        if (dispatch_->checkForDispatch() && exchangeStarted) exchangeStarted();
        return;
    }
    actionExchangeStarted(dispatch_->createAndCheck(
        [this] { return askGlobalKey().toStdString(); },
        [] { showMessage(QString::fromUtf8(texto::kChaveGlobalRecusada)); },
        [this](const std::exception_ptr& failure) {
            setActionsEnabled(true);
            guarded([&] { instanceChecked(failure); });
        }));
}

void TfrmEvolution::instanceChecked(const std::exception_ptr& failure) {
    if (!failure) {
        // On the window the code is kept fresh while its page is in sight.
        qrRefresh_->begin();
        // An instance already paired (the global key's question cancelled, say) has no code
        // to read.
        showMessage(QString::fromUtf8(stateIsOpen(dispatch_->checkedState())
                                          ? texto::kQrJaConectada
                                          : texto::kConecteQrCode));
        pages_->setCurrentWidget(pageQRCODE_);
        return;
    }
    // The person is at the window: it stays open on the set-up page, and says so.
    logNote("note",
            QString::fromStdString(texto::kNotaInstanciaNaoVerificada + failureText(failure)));
    pages_->setCurrentWidget(pageConfiguracao_);
    showMessage(QString::fromStdString(
        fillIn(fillIn(texto::kInstanciaNaoVerificada, "nome", vaVovazo().NomeInstancia()), "motivo",
               whyNotChecked(failure))));
}

void TfrmEvolution::Button5Click() {
    handInstanceToClient();
    if (configurationMode()) {
        qrRefresh_->begin();
    } else {
        dispatch_->askQrPicture();
    }
    pages_->setCurrentWidget(pageQRCODE_);
}

void TfrmEvolution::Button4Click() {
    handInstanceToClient();
    actionExchangeStarted(
        dispatch_->checkState([this](const std::string& state, const std::exception_ptr& failure) {
            setActionsEnabled(true);
            guarded([&] {
                if (failure) std::rethrow_exception(failure);
                showMessage(stateInWords(state));
            });
        }));
}

void TfrmEvolution::Button2Click() {
    sendTest(edtContato_->text().toStdString(), "", memoText().toStdString());
}

void TfrmEvolution::Button3Click() {
    const QString file = chooseFile();
    if (file.isEmpty()) return;
    sendTest(edtContato_->text().toStdString(), file.toStdString(), memoText().toStdString());
}

void TfrmEvolution::sendTest(const std::string& contact, const std::string& path,
                             const std::string& text) {
    // The instance on the page is the one tested, also when nothing was clicked before.
    handInstanceToClient();
    if (evolution::TApiVaVovazo::SoNumeros(contact).empty()) sendStatus_->clear();
    const bool going =
        dispatch_->sendTest(contact, path, text, [this, path](const TestSendResult& result) {
            setActionsEnabled(true);
            // The person at the window sees a send that went out on the set-up page, and a
            // failure in words in a box.
            if (result.failure) {
                sendStatus_->clear();
                guarded([&] { std::rethrow_exception(result.failure); });
                return;
            }
            sendStatus_->setText(sentLine(!path.empty(), path, result.number, result.messageId));
        });
    actionExchangeStarted(
        going, [this] { sendStatus_->setText(QString::fromUtf8(texto::kTesteEmAndamento)); });
}

void TfrmEvolution::vaVovazoCriarInstancia(const evolution::TInstanceResponse& response) {
    edtNomeInstancia_->setText(QString::fromStdString(response.InstanceName));
    edtSenha_->setText(QString::fromStdString(response.ApiKey));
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
    setEndReason(keepStoredKey ? texto::kFimJanelaFechadaChaveMantida : texto::kFimJanelaFechada);
    quitWhenIdle(true);
}

}  // namespace app
