// The window's side of dispatch: what it and the tray show of the dispatch part's signals,
// and the end when the instance is not connected.
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include "app/dispatch/pending_rows.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/messages.h"
#include "deliveries_source.h"
#include "guard.h"
#include "main_window.h"
#include "message_box.h"

namespace app {

// --- dispatch -------------------------------------------------------------------

void TfrmEvolution::TimerEnvioMensagemTimer() { dispatch_->tick(); }

void TfrmEvolution::watchDispatch() {
    DispatchService* dispatch = dispatch_.get();
    connect(dispatch, &DispatchService::tickEnded, this,
            [this](const std::exception_ptr& failure) { tickEnded(failure); });
    connect(dispatch, &DispatchService::rowTaken, this,
            [this](quint32 record) { showRowTaken(record); });
    connect(dispatch, &DispatchService::singleRowWaiting, this, [this] { showWaitingPage(); });
    connect(dispatch, &DispatchService::ended, this,
            [this](const QString& text) { showEnd(text); });
    // A closing notice just told stays in sight a moment before the program ends.
    connect(dispatch, &DispatchService::finished, this, [this] {
        const int wait = tray_->msUntilEndingSeen();
        if (wait == 0) {
            requestQuit();
            return;
        }
        QTimer::singleShot(wait, this, [this] { requestQuit(); });
    });
    connect(dispatch, &DispatchService::instanceCreated, this,
            [this](const QString& name, const QString& key) {
                edtNomeInstancia_->setText(name);
                edtSenha_->setText(key);
            });
    connect(dispatch, &DispatchService::qrPicture, this,
            [this](const std::string& dataUrl) { guarded([&] { vaVovazoObterQrCode(dataUrl); }); });
}

void TfrmEvolution::tickEnded(const std::exception_ptr& failure) {
    if (!dispatch_->closing()) rowStatus_->clear();
    // While the tray icon stands in for the window its tooltip counts the queue
    // after each tick that handled a row, also one whose send failed. Only a
    // handled row changes the count the dispatcher will see: rows appended
    // meanwhile are the next tick's row. An idle tick so reads nothing more.
    noteRetries();
    if (queueChanged_ && tray_->isVisible()) recountQueue();
    if (failure) guardedReportLater([&] { std::rethrow_exception(failure); });
}

// Lines come from the worker too: the tray takes them in on the window's thread.
void TfrmEvolution::followLog() {
    setLogEventListener([this](const std::string& time, const LogEvent& event) {
        inWindowThread([this, time, event] {
            if (event.kind == "row" || event.kind == "retry") queueChanged_ = true;
            applyLogEvent(trayStatus_, time, event);
            showTrayStatus();
        });
    });
    setLogProblemListener([this](const QString& problem) {
        inWindowThread([this, problem] {
            trayStatus_.logProblem = problem;
            showTrayStatus();
        });
    });
}

// The log's events move the counts on between two readings of the record; the record's
// reading, the same after a restart, wins when it comes.
void TfrmEvolution::followRecordCounts() {
    if (!dataModule_ || recordCounts_ || !dispatch_->dispatching()) return;
    recordCounts_ = std::make_unique<RecordDayCounts>(
        deliveriesSourceOf(dataModule_->ApolloEnv1, kAliasSistema, dispatch_->resendLinks()),
        [this](const DayCounts& counts) {
            trayStatus_.today = counts;
            showTrayStatus();
        });
    // The tables go once the event loop has ended: the reading ends first.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                [this] { recordCounts_->stop(); });
    }
}

void TfrmEvolution::recountQueue() noexcept {
    try {
        // A table of its own: the dispatcher's keeps its place and its locks.
        store::Table queue(dataModule_->ApolloEnv1, kAliasSistema, "DOCENV.dbf");
        trayStatus_.waiting = static_cast<int>(readPendingRows(queue).size());
        queueChanged_ = false;
    } catch (...) {
        trayStatus_.waiting.reset();  // the tick itself reports what is wrong with the table
    }
    showTrayStatus();
}

// The rows waiting for a retry, as the dispatcher's last scan found them.
void TfrmEvolution::noteRetries() {
    const RetrySummary retries = dispatch_->retries();
    const QString next =
        retries.nextDueS
            ? QDateTime::fromSecsSinceEpoch(*retries.nextDueS).toString(QStringLiteral("HH:mm:ss"))
            : QString();
    if (retries.rows == trayStatus_.retrying && next == trayStatus_.nextRetry) return;
    trayStatus_.retrying = retries.rows;
    trayStatus_.nextRetry = next;
    showTrayStatus();
}

void TfrmEvolution::showTrayStatus() {
    if (dispatch_->dispatching()) tray_->setStatus(trayStatus_);
}

void TfrmEvolution::showEnd(const QString& text) {
    // The end is what the person must see; an error box still open gives way to it.
    closeOpenMessages();
    bringToFront();
    showMessage(text.isEmpty() ? QString::fromUtf8(texto::kNaoConectado) : text);
    bringToFront();
}

void TfrmEvolution::showWaitingPage() { pages_->setCurrentWidget(tabAguarde_); }

void TfrmEvolution::bringToFront() {
    if (!isVisible()) return;
    raise();
    activateWindow();
}

}  // namespace app
