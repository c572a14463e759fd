// The window's worker: test sends and dispatch ticks run on it, one at a time, so that the
// window answers while the server takes its time and while the program waits after a row.
// What each job's end changes on the window runs back on the window's thread.
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "app/deliveries/deliveries.h"
#include "app/dispatch/exchange_worker.h"
#include "app/log/log.h"
#include "app/texts/messages.h"
#include "guard.h"
#include "main_window.h"

namespace app {

bool TfrmEvolution::exchangeUnderWay() const { return worker_->busy(); }

bool TfrmEvolution::startExchange(std::function<void()> job,
                                  std::function<void(const std::exception_ptr&)> ended) {
    return worker_->start(std::move(job),
                          [this, ended = std::move(ended)](std::exception_ptr failure) {
                              guarded([&] { ended(failure); });
                              afterExchange();
                          });
}

// Between two jobs: the end asked for meanwhile, then a click that waited, then a tick the
// timer owed (a tick that fell inside a row comes at once after it, as it did when the row
// held the timer up).
void TfrmEvolution::afterExchange() {
    if (closing_) {
        requestQuit();
        return;
    }
    if (pendingClick_) {
        const std::function<void()> click = std::move(pendingClick_);
        pendingClick_ = nullptr;
        guarded(click);
    }
    if (tickOwed_ && timer_->isActive()) {
        tickOwed_ = false;
        guardedReportLater([this] { TimerEnvioMensagemTimer(); });
    }
}

void TfrmEvolution::startActionExchange(std::function<void()> job,
                                        std::function<void(const std::exception_ptr&)> ended,
                                        const std::function<void()>& started) {
    const bool going = startExchange(
        std::move(job), [this, ended = std::move(ended)](const std::exception_ptr& failure) {
            setActionsEnabled(true);
            ended(failure);
        });
    if (!going) return;
    setActionsEnabled(false);
    if (started) started();
    if (exchangeStarted) exchangeStarted();
}

void TfrmEvolution::setActionsEnabled(bool enabled) {
    for (QPushButton* button : actions_) button->setEnabled(enabled);
}

void TfrmEvolution::whenIdle(std::function<void()> click) {
    if (!worker_->busy()) {
        click();
        return;
    }
    pendingClick_ = std::move(click);
}

void TfrmEvolution::inWindowThread(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    worker_->postHome([work = std::move(work)] { guarded(work); });
}

void TfrmEvolution::quitWhenIdle(bool sayWhy) {
    if (!worker_->busy()) {
        requestQuit();
        return;
    }
    if (closing_) return;
    closing_ = true;
    timer_->stop();
    // The wait after the row is cut short; a request out is answered first.
    worker_->stop();
    if (!sayWhy) return;
    logNote("note", QString::fromUtf8(texto::kNotaEncerrando));
    const QString text = QString::fromUtf8(texto::kEncerrandoAposRegistro);
    rowStatus_->setText(text);
    rowStatus_->show();
    if (tray_->isVisible()) {
        tray_->icon()->showMessage(QString::fromUtf8(texto::kTituloJanela), text);
    }
}

void TfrmEvolution::finishWork() {
    worker_->join();
    // The worker is gone, so the record is this thread's now: single-message dispatch never
    // reaches a moment between rows, and a busy record may still hold lines back.
    if (deliveries_) deliveries_->finish();
}

void TfrmEvolution::showRowTaken(std::uint32_t record) {
    if (closing_) return;
    rowStatus_->setText(QString::fromUtf8(texto::kEnviandoRegistro).arg(record));
    rowStatus_->show();
}

}  // namespace app
