// The record of handled rows as the window wires it: dispatch tells it of each row and
// gives it the moment between rows, both on the dispatch worker, so the record is only ever
// written from that one thread; the status polls run on a thread of their own and hold
// neither the window nor a row.
#include <QPushButton>
#include <QTimer>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/record_reader.h"
#include "app/deliveries/status_polls.h"
#include "app/dispatch/dispatcher.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/setup/launch.h"
#include "app/texts/delivery_texts.h"
#include "application.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"

namespace app {

void TfrmEvolution::attachDeliveries(DispatchHooks& hooks) {
    auto record = std::make_unique<DeliveryRecord>(dataModule_->ApolloEnv1, kAliasSistema);
    // The client's settings as they are when a poll is made: read on the dispatch worker,
    // the thread that uses the client.
    StatusPolls polls = [this](const std::string& instance) {
        return statusPolls(vaVovazo_.settings(), kInstanciaPadrao,
                           settings_.chaveInstanciaPadrao)(instance);
    };
    deliveries_ = std::make_unique<Deliveries>(
        std::move(record), std::move(polls),
        FollowSettings{settings_.notDeliveredAfterS, {}, ReceiptRhythm{settings_.firstLookAfterS}},
        settings_.keepDays);
    hooks.handled = [this](const HandledRow& row) { deliveries_->handled(row); };
    hooks.betweenRows = [this] { deliveries_->betweenRows(); };
}

// Its own handles on the tables: what the desk reads and queues never shares a cursor with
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
            [&env](const DeliveryRow& row) {
                store::Table queue(env, kAliasSistema, "DOCENV.dbf");
                return resendRow(queue, row);
            },
            this);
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
    const QString picture = qEnvironmentVariable("VEXTO_SCREENSHOT_ENTREGAS");
    if (picture.isEmpty()) return;
    QTimer::singleShot(1000, this, [this] { showDeliveries(); });
    QTimer::singleShot(2500, this, [this, picture] {
        if (deliveriesWindow_) deliveriesWindow_->grab().save(picture, "PNG");
        requestQuit();
    });
}

}  // namespace app
