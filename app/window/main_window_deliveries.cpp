// The record of handled rows as the window wires it: dispatch tells it of each row and
// gives it the moment between rows, both on the dispatch worker, where the status request
// then runs like a row's own: no status request ever holds the window, and the record is
// only ever written from that one thread.
#include <QPushButton>
#include <QTimer>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/record_reader.h"
#include "app/dispatch/dispatcher.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/delivery_texts.h"
#include "application.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"

namespace app {

void TfrmEvolution::attachDeliveries(DispatchHooks& hooks) {
    auto record = std::make_unique<DeliveryRecord>(dataModule_->ApolloEnv1, kAliasSistema);
    StatusAsk ask = [this](const std::string& id, const std::string& number, StatusDone done) {
        StatusAnswer answer;
        try {
            answer.status = vaVovazo_.StatusDaMensagem(id, number);
        } catch (...) {
            answer.error = failureText(std::current_exception());
        }
        done(answer);
    };
    deliveries_ = std::make_unique<Deliveries>(
        std::move(record), std::move(ask),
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
