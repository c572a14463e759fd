// The QR page while a phone pairs: a code kept fresh, a word when the server has none
// yet or has stopped renewing it, and the "connected" notice once the phone has linked.
// Building the page is main_window.cpp; the rhythm of the questions is qr_refresh.cpp.
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include "app/log/log_events.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "guard.h"
#include "main_window.h"

namespace app {

namespace {

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }
QString escaped(const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); }

QString linkedNotice(bool alreadyOpen, const evolution::TInstanceDetail* account) {
    QString html = QStringLiteral("<p style='font-size:16pt; color:#008000'><b>&#10004; %1</b></p>")
                       .arg(escaped(texto::kQrConectado));
    if (alreadyOpen) {
        html += QStringLiteral("<p>%1</p>").arg(escaped(texto::kQrJaConectada));
    }
    if (account && !account->PhoneNumber.empty()) {
        html += QStringLiteral("<p><b>%1%2</b></p>")
                    .arg(escaped(texto::kQrNumero), escaped(account->PhoneNumber));
    }
    // The instance list names the profile in Owner (in either API version's answer).
    if (account && !account->Owner.empty()) {
        html +=
            QStringLiteral("<p>%1%2</p>").arg(escaped(texto::kQrPerfil), escaped(account->Owner));
    }
    html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(texto::kQrConfirme));
    return html;
}

}  // namespace

void TfrmEvolution::buildQrRefresh() {
    QrRefresh::Hooks hooks;
    hooks.pageInSight = [this] { return qrPageInSight(); };
    hooks.askCode = [this] { dispatch_->readQrCode(); };
    hooks.askState = [this] { dispatch_->readState(); };
    hooks.showCode = [this](const std::string& dataUrl) { showFreshCode(dataUrl); };
    hooks.showNoCodeYet = [this] { showNoCodeYet(); };
    hooks.showCodeFailed = [this](const std::string& error) {
        showNoPicture(texto::kQrFalhou);
        logPairingStopped(vaVovazo().NomeInstancia(), "not-renewed", texto::kQrNaoRenovado + error);
    };
    hooks.linked = [this](bool alreadyOpen) { showLinked(alreadyOpen); };
    hooks.gaveUp = [this] { showPairingEnded(); };
    qrRefresh_ = new QrRefresh(std::move(hooks), this);

    DispatchService* dispatch = dispatch_.get();
    connect(dispatch, &DispatchService::codeRead, this,
            [this](const evolution::TQrCodeLeitura& reading) {
                guarded([&] { qrRefresh_->codeRead(reading); });
            });
    connect(dispatch, &DispatchService::stateRead, this,
            [this](const evolution::TInstanceStatus& status, const std::string& error) {
                guarded([&] { qrRefresh_->stateRead(status, error); });
            });
    connect(dispatch, &DispatchService::accountRead, this,
            [this](const evolution::TInstanceDetail& instance, const std::string& error) {
                guarded([&] { showLinkedAccount(instance, error); });
            });
    connect(pages_, &QTabWidget::currentChanged, this, [this] { qrPageChanged(); });
}

bool TfrmEvolution::qrPageInSight() const {
    return dispatch_->commandLineRead() && configurationMode() && isVisible() && !isMinimized() &&
           pages_->currentWidget() == pageQRCODE_;
}

void TfrmEvolution::qrPageChanged() {
    if (qrPageInSight()) {
        qrRefresh_->resume();
    } else {
        qrRefresh_->pause();
    }
}

void TfrmEvolution::showPictureOrNotice(bool picture) {
    Image1_->setVisible(picture);
    qrLinked_->setVisible(!picture);
}

void TfrmEvolution::showFreshCode(const std::string& dataUrl) {
    vaVovazoObterQrCode(dataUrl);
    showPictureOrNotice(true);
    qrNote_->clear();
}

void TfrmEvolution::clearPicture() {
    qrImage_ = QImage();
    Image1_->clear();
}

void TfrmEvolution::showNoPicture(const char* note) {
    // An old code would be refused by the phone: better no picture than a dead one.
    clearPicture();
    showPictureOrNotice(true);
    qrNote_->setText(QString::fromUtf8(note));
}

void TfrmEvolution::showNoCodeYet() { showNoPicture(texto::kQrAindaSemCodigo); }

void TfrmEvolution::showPairingEnded() {
    showNoPicture(texto::kQrEncerrado);
    logPairingStopped(vaVovazo().NomeInstancia(), "no-scan", texto::kQrSemLeitura);
}

void TfrmEvolution::showLinked(bool alreadyOpen) {
    linkedAlreadyOpen_ = alreadyOpen;
    clearPicture();
    qrNote_->clear();
    qrLinked_->setText(linkedNotice(alreadyOpen, nullptr));
    showPictureOrNotice(false);
    logPairing(vaVovazo().NomeInstancia(), alreadyOpen ? "already open" : "linked");
    // Who is linked: the list knows the number and the profile name.
    dispatch_->readAccount();
}

void TfrmEvolution::showLinkedAccount(const evolution::TInstanceDetail& instance,
                                      const std::string& error) {
    if (!error.empty() || !qrRefresh_->isLinked()) return;
    qrLinked_->setText(linkedNotice(linkedAlreadyOpen_, &instance));
    logPairing(vaVovazo().NomeInstancia(), "account", instance.PhoneNumber, instance.Owner);
}

}  // namespace app
