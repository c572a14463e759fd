// The record of handled rows as the window shows it: its window, opened from the tray menu
// and the set-up page. The dispatch part writes it and queues a row again.
#include <QPushButton>
#include <QTimer>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/record_reader.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/delivery_texts.h"
#include "application.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"
#include "screenshot.h"

namespace app {

// Its own handles on the tables: what the person reads and queues never shares a cursor with
// dispatch.
void TfrmEvolution::showDeliveries() {
    if (!dataModule_) return;
    if (!deliveriesWindow_) {
        const store::Environment& env = dataModule_->ApolloEnv1;
        deliveriesWindow_ = new DeliveriesWindow(
            [&env] {
                // A reader: never creates, sets aside or mends the record.
                return RecordReader(env.folderOf(kAliasSistema), env.oemCodePage()).read().rows;
            },
            [this](const DeliveryRow& row) { return dispatch_->resend(row); }, this);
    }
    deliveriesWindow_->reload();
    deliveriesWindow_->show();
    deliveriesWindow_->raise();
    deliveriesWindow_->activateWindow();
}

void TfrmEvolution::addDeliveriesEntries(QWidget* setupPage) {
    tray_->addEntry(QString::fromUtf8(texto::kMenuEntregas), [this] { showDeliveries(); });
    auto* button = new QPushButton(QString::fromUtf8(texto::kBotaoEntregas), setupPage);
    button->setObjectName(QStringLiteral("verEntregas"));
    button->setGeometry(330, 82, 286, 25);
    connect(button, &QPushButton::clicked, this, [this] { guarded([this] { showDeliveries(); }); });
    // The documentation's picture (docs/make-deliveries-screenshot): the record's window
    // opened, grabbed, and the program ended.
    const QString picture = deliveriesScreenshotTarget();
    if (picture.isEmpty()) return;
    QTimer::singleShot(1000, this, [this] { showDeliveries(); });
    QTimer::singleShot(2500, this, [this, picture] {
        if (deliveriesWindow_) deliveriesWindow_->grab().save(picture, "PNG");
        requestQuit();
    });
}

}  // namespace app
