// What the window shows of the dispatch worker: the actions wait while an exchange is in
// hand, a click waits for the row in hand, and the end of the program waits for it.
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "app/log/log.h"
#include "app/texts/messages.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"

namespace app {

bool TfrmEvolution::exchangeUnderWay() const { return dispatch_->busy(); }

void TfrmEvolution::actionExchangeStarted(bool going, const std::function<void()>& started) {
    if (!going) return;
    setActionsEnabled(false);
    if (started) started();
    if (exchangeStarted) exchangeStarted();
}

void TfrmEvolution::setActionsEnabled(bool enabled) {
    for (QPushButton* button : actions_) button->setEnabled(enabled);
}

void TfrmEvolution::whenIdle(std::function<void()> click) {
    dispatch_->whenIdle([click = std::move(click)] { guarded(click); });
}

void TfrmEvolution::inWindowThread(std::function<void()> work) {
    dispatch_->inGuiThread([work = std::move(work)] { guarded(work); });
}

void TfrmEvolution::quitWhenIdle(bool sayWhy) {
    const bool alreadyClosing = dispatch_->closing();
    if (dispatch_->endWhenIdle() || alreadyClosing || !sayWhy) return;
    logNote("note", QString::fromUtf8(texto::kNotaEncerrando));
    const QString text = QString::fromUtf8(texto::kEncerrandoAposRegistro);
    rowStatus_->setText(text);
    rowStatus_->show();
    tray_->tellEnding(text, isVisible() && !isMinimized());
}

void TfrmEvolution::finishWork() {
    if (deliveriesWindow_) deliveriesWindow_->stopFollowing();
    dispatch_->finish();
}

void TfrmEvolution::showRowTaken(std::uint32_t record) {
    if (dispatch_->closing()) return;
    rowStatus_->setText(QString::fromUtf8(texto::kEnviandoRegistro).arg(record));
    rowStatus_->show();
}

}  // namespace app
