// TfrmEvolution: the program's only window. It sets up the WhatsApp instance
// in configuration mode and carries the dispatch timer in dispatch mode.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "api/client.h"
#include "app/dispatch/dispatch_service.h"
#include "app/setup/launch.h"
#include "app/setup/settings.h"
#include "qr_refresh.h"
#include "record_day_counts.h"
#include "tray.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace ui {
class TeBitBtn2;
}

namespace app {

class DeliveriesWindow;
class TSdm1;

class TfrmEvolution : public QWidget {
public:
    // The window over `dispatch`, which it watches and asks for actions.
    explicit TfrmEvolution(std::shared_ptr<DispatchService> dispatch, QWidget* parent = nullptr);
    // The same over a dispatch part of its own, made from `settings` and the command line
    // `arguments` (as the operating system numbers it).
    TfrmEvolution(const Settings& settings, QStringList arguments, QWidget* parent = nullptr);
    ~TfrmEvolution() override;

    // The record's window, opened from the tray menu and the set-up page.
    void showDeliveries();
    DeliveriesWindow* deliveriesWindow() const { return deliveriesWindow_; }

    // The data module is created after the window; nothing here touches tables before.
    // The dispatch part gets it too, when it has none yet.
    void attachDataModule(TSdm1* dataModule);
    DispatchService& dispatch() { return *dispatch_; }

    // Handlers (public so the tests can drive them like clicks).
    void FormShow();
    void Button1Click();  // 1 - create instance
    void Button5Click();  // 2 - QR code
    void Button4Click();  // 3 - instance state
    void Button2Click();  // 4 - test text
    void Button3Click();  // 5 - test attachment
    void TimerEnvioMensagemTimer();
    void GravaInformacoes();
    void AppMinimize();
    void TrayIcon1Click();
    void Fechar1Click();
    void vaVovazoCriarInstancia(const evolution::TInstanceResponse& response);
    void vaVovazoObterQrCode(const std::string& base64QrCode);

    // Seams for tests and unattended runs.
    std::function<void()> requestQuit;    // ends the user-interface loop
    std::function<QString()> chooseFile;  // the file-open dialog `arquivo`
    // Called once an exchange of the window's (the start's check, the create, the state, a
    // test send) has gone to the worker; the tests wait there for its end.
    std::function<void()> exchangeStarted;
    // The masked question for the server's global key; empty when cancelled.
    std::function<QString()> askGlobalKey;

    // What the window holds, for the tests.
    evolution::TApiVaVovazo& vaVovazo() { return dispatch_->client(); }
    QLineEdit* edtNomeInstancia() const { return edtNomeInstancia_; }
    QLineEdit* edtSenha() const { return edtSenha_; }
    QLineEdit* edtContato() const { return edtContato_; }
    QPlainTextEdit* mensagem() const { return mensagem_; }
    QTabWidget* pageControl() const { return pages_; }
    QWidget* pageConfiguracao() const { return pageConfiguracao_; }
    QWidget* pageQRCODE() const { return pageQRCODE_; }
    QWidget* tabAguarde() const { return tabAguarde_; }
    QWidget* tabConfirma() const { return tabConfirma_; }
    ui::TeBitBtn2* btnConfirma() const { return btnConfirma_; }
    ui::TeBitBtn2* btnCancelar() const { return btnCancelar_; }
    QPushButton* actionButton(int index) const;  // 0..4 in the order of their captions
    QTimer* TimerEnvioMensagem() const { return dispatch_->timer(); }
    Tray* TrayIcon1() const { return tray_.get(); }
    const QImage& qrImage() const { return qrImage_; }
    // The QR page's notices (no code yet, given up) and its "connected" notice, which
    // takes the picture's place; the set-up page's line about the last test send.
    QLabel* qrNote() const { return qrNote_; }
    QLabel* qrLinkedNotice() const { return qrLinked_; }
    QLabel* sendStatus() const { return sendStatus_; }
    QrRefresh& qrRefresh() { return *qrRefresh_; }
    bool enviolocal() const { return launch().enviolocal; }
    const Launch& launch() const { return dispatch_->launch(); }
    // A test send or a dispatch tick is on the worker, or its end not yet taken in.
    bool exchangeUnderWay() const;
    // The line under the pages that says which queue row is being sent (dispatch mode).
    QLabel* rowStatus() const { return rowStatus_; }
    // Lets the row or test send in hand end and joins the worker; before the tables go.
    void finishWork();

    // The memo's text as it goes out: lines joined by CR LF.
    QString memoText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    // What the dispatch part says, shown on this window and the tray.
    void watchDispatch();
    QWidget* buildSetupPage();
    QWidget* buildQrPage();
    QWidget* buildWaitingPage();
    QGroupBox* buildActions(QWidget* parent);
    QWidget* buildConfirmationBar(QWidget* parent);
    void handInstanceToClient();
    // The end of configuration mode's "1": the QR page, or why the instance was not checked.
    void instanceChecked(const std::exception_ptr& failure);
    void bringToFront();
    // The not-connected end's message: `text`, or the not-connected message when empty.
    void showEnd(const QString& text);
    void showWaitingPage();
    bool configurationMode() const { return dispatch_->configurationMode(); }
    void followLog();
    // The day's counts from the delivery record, in dispatch mode.
    void followRecordCounts();
    void recountQueue() noexcept;
    void noteRetries();
    void showTrayStatus();
    // The record of handled rows and its receipts (main_window_deliveries.cpp).
    void addDeliveriesEntries(QWidget* setupPage);
    // The QR page while a phone pairs (main_window_qr.cpp).
    void buildQrRefresh();
    bool qrPageInSight() const;
    void qrPageChanged();
    void showFreshCode(const std::string& dataUrl);
    void showNoCodeYet();
    void showLinked(bool alreadyOpen);
    void showLinkedAccount(const evolution::TInstanceDetail& instance, const std::string& error);
    void showPairingEnded();
    void showPictureOrNotice(bool picture);
    void clearPicture();
    // No picture, and `note` under its place.
    void showNoPicture(const char* note);
    // Opened with "vazia": the key the company keeps for this same instance, if any.
    void takeStoredKey();
    // A test send of the window ("4", "5") on the dispatch worker: the window answers
    // meanwhile, and the buttons that would start a second exchange wait for its end.
    void sendTest(const std::string& contact, const std::string& path, const std::string& text);
    // An action's exchange ("3", "4", "5") has gone to the worker (`going`): the actions
    // wait for its end; `started` says on the window that it is under way.
    void actionExchangeStarted(bool going, const std::function<void()>& started = {});
    void setActionsEnabled(bool enabled);
    // A click while the worker has a row in hand runs once the row is done.
    void whenIdle(std::function<void()> click);
    // Runs `work` on this window's thread: now when called there, else queued to it.
    void inWindowThread(std::function<void()> work);
    // Ends the program now, or once the exchange in hand is done; `sayWhy`: a person asked
    // for the end, and the window and the log say that it waits for the row in hand.
    void quitWhenIdle(bool sayWhy);
    void tickEnded(const std::exception_ptr& failure);
    void showRowTaken(std::uint32_t record);

    std::shared_ptr<DispatchService> dispatch_;
    TSdm1* dataModule_ = nullptr;
    DeliveriesWindow* deliveriesWindow_ = nullptr;  // a child: Qt deletes it
    std::uint32_t rowInHand_ = 0;                   // the queue row dispatch sends now
    std::unique_ptr<Tray> tray_;
    TrayStatus trayStatus_;
    std::unique_ptr<RecordDayCounts> recordCounts_;  // ends before the tray it tells
    bool queueChanged_ = false;  // a row was handled since the tooltip last counted
    QImage qrImage_;
    QrRefresh* qrRefresh_ = nullptr;
    bool linkedAlreadyOpen_ = false;  // the notice says "already connected"
    bool storedKeyTaken_ = false;     // the key field holds the company's stored key

    QTabWidget* pages_ = nullptr;
    QWidget* pageConfiguracao_ = nullptr;
    QWidget* pageQRCODE_ = nullptr;
    QWidget* tabAguarde_ = nullptr;
    QWidget* tabConfirma_ = nullptr;
    QLineEdit* edtNomeInstancia_ = nullptr;
    QLineEdit* edtSenha_ = nullptr;
    QLineEdit* edtContato_ = nullptr;
    QPlainTextEdit* mensagem_ = nullptr;
    QLabel* Image1_ = nullptr;
    QLabel* qrNote_ = nullptr;
    QLabel* qrLinked_ = nullptr;
    QLabel* sendStatus_ = nullptr;
    QPushButton* actions_[5] = {};
    ui::TeBitBtn2* btnConfirma_ = nullptr;
    ui::TeBitBtn2* btnCancelar_ = nullptr;
    QLabel* rowStatus_ = nullptr;
};

}  // namespace app
