// The record of handled rows as the window wires it: dispatch tells it of each row and
// gives it the moment between rows, both on the dispatch worker, where the status request
// then runs like a row's own: no status request ever holds the window, and the record is
// only ever written from that one thread. The deliveries window follows the record and the
// queue on a thread of its own, and hears from dispatch which row is in hand.
#include <QPushButton>
#include <QTimer>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/kept_documents.h"
#include "app/deliveries/resend.h"
#include "app/dispatch/dispatcher.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/delivery_texts.h"
#include "application.h"
#include "deliveries_source.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"

namespace app {

void TfrmEvolution::attachDeliveries(DispatchHooks& hooks) {
    const store::Environment& env = dataModule_->ApolloEnv1;
    auto record = std::make_unique<DeliveryRecord>(env, kAliasSistema);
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
    keepSentDocuments(std::make_shared<KeptDocuments>(
        env.folderOf(kAliasSistema) / kKeptDocumentsFolder, settings_.keepDocumentsDays));
    // "Reenviar" queues on the window's thread; the record's links are written here, by the
    // record's one writer, between rows.
    auto links = std::make_shared<ResendLinks>();
    // Made now, hidden: it knows the row in hand whenever it is opened.
    deliveriesWindow_ = new DeliveriesWindow(deliveriesSourceOf(env, kAliasSistema, links),
                                             resendInto(env, kAliasSistema, links), this);
    const auto inHand = [this](std::uint32_t record) {
        inWindowThread([this, record] { deliveriesWindow_->setRowInHand(record); });
    };
    hooks.handled = [this, inHand, links](const HandledRow& row) {
        deliveries_->handled(row);
        links->handled(recordRowOf(row));
        inHand(0);
    };
    hooks.betweenRows = [this, inHand, links] {
        inHand(0);
        links->write([this](const DeliveryRow& line) { return deliveries_->updateLinks(line); });
        deliveries_->betweenRows();
    };
    hooks.rowTaken = [taken = std::move(hooks.rowTaken), inHand](std::uint32_t record,
                                                                 const std::string& pathDoc) {
        if (taken) taken(record, pathDoc);
        inHand(record);
    };
}

void TfrmEvolution::showDeliveries() {
    if (deliveriesWindow_) deliveriesWindow_->open();
}

void TfrmEvolution::addDeliveriesEntries(QWidget* setupPage) {
    tray_->addEntry(QString::fromUtf8(texto::kMenuEntregas), [this] { showDeliveries(); });
    // A row of the tray's menu opens the window at that row.
    tray_->onRecentRow([this](std::uint32_t record) {
        showDeliveries();
        if (deliveriesWindow_) deliveriesWindow_->showRecord(record);
    });
    auto* button = new QPushButton(QString::fromUtf8(texto::kBotaoEntregas), setupPage);
    button->setObjectName(QStringLiteral("verEntregas"));
    button->setGeometry(330, 82, 286, 25);
    connect(button, &QPushButton::clicked, this, [this] { guarded([this] { showDeliveries(); }); });
    // The documentation's pictures (docs/make-deliveries-screenshot): the record's window
    // opened, grabbed at each "file@milliseconds" of the list (a file alone: at 2500 ms),
    // and the program ended after the last.
    const QStringList pictures = qEnvironmentVariable("VEXTO_SCREENSHOT_ENTREGAS")
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pictures.isEmpty()) return;
    QTimer::singleShot(1000, this, [this] { showDeliveries(); });
    int last = 0;
    for (const QString& picture : pictures) {
        const qsizetype at = picture.lastIndexOf(QLatin1Char('@'));
        const int ms = at > 0 ? picture.mid(at + 1).toInt() : 2500;
        const QString file = at > 0 ? picture.left(at) : picture;
        last = std::max(last, ms);
        QTimer::singleShot(ms, this, [this, file] {
            if (deliveriesWindow_) deliveriesWindow_->grab().save(file, "PNG");
        });
    }
    QTimer::singleShot(last + 100, this, [this] { requestQuit(); });
}

}  // namespace app
