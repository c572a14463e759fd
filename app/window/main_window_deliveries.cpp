// The record of handled rows as the window shows it: its window, opened from the tray menu,
// a row of the tray menu and the set-up page. The dispatch part writes the record and queues
// a row again; the deliveries window follows the record and the queue on a thread of its own
// and hears from the dispatch part which row is in hand.
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/deliveries/resend.h"
#include "app/setup/data_module.h"
#include "app/texts/delivery_texts.h"
#include "application.h"
#include "deliveries_source.h"
#include "deliveries_window.h"
#include "guard.h"
#include "main_window.h"
#include "screenshot.h"

namespace app {

void TfrmEvolution::showDeliveries() {
    if (!dataModule_) return;
    if (!deliveriesWindow_) {
        const store::Environment& env = dataModule_->ApolloEnv1;
        deliveriesWindow_ = new DeliveriesWindow(
            deliveriesSourceOf(env, kAliasSistema, dispatch_->resendLinks()),
            [this](const DeliveryRow& row, bool anotherCopy) {
                return dispatch_->resend(row, anotherCopy);
            },
            this);
        deliveriesWindow_->setRowInHand(rowInHand_);
    }
    deliveriesWindow_->open();
}

void TfrmEvolution::addDeliveriesEntries(QWidget* setupPage) {
    tray_->addEntry(QString::fromUtf8(texto::kMenuEntregas), [this] { showDeliveries(); });
    // A row of the tray's menu opens the window at that row.
    tray_->onRecentRow([this](std::uint32_t record) {
        showDeliveries();
        if (deliveriesWindow_) deliveriesWindow_->showRecord(record);
    });
    // The row in hand, from its taking to its end.
    const auto inHand = [this](std::uint32_t record) {
        rowInHand_ = record;
        if (deliveriesWindow_) deliveriesWindow_->setRowInHand(record);
    };
    connect(dispatch_.get(), &DispatchService::rowTaken, this, inHand);
    connect(dispatch_.get(), &DispatchService::rowHandled, this, [inHand] { inHand(0); });
    connect(dispatch_.get(), &DispatchService::tickEnded, this, [inHand] { inHand(0); });
    auto* button = new QPushButton(QString::fromUtf8(texto::kBotaoEntregas), setupPage);
    button->setObjectName(QStringLiteral("verEntregas"));
    button->setGeometry(330, 82, 286, 25);
    connect(button, &QPushButton::clicked, this, [this] { guarded([this] { showDeliveries(); }); });
    // The documentation's pictures (docs/make-deliveries-screenshot): the record's window
    // opened, grabbed at each "file@milliseconds" of the list (a file alone: at 2500 ms; a
    // file after "screen:", the whole screen, where the window stands), and the program
    // ended after the last.
    const QStringList pictures =
        deliveriesScreenshotTarget().split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pictures.isEmpty()) return;
    QTimer::singleShot(1000, this, [this] { showDeliveries(); });
    int last = 0;
    for (const QString& picture : pictures) {
        const qsizetype at = picture.lastIndexOf(QLatin1Char('@'));
        const int ms = at > 0 ? picture.mid(at + 1).toInt() : 2500;
        const QString file = at > 0 ? picture.left(at) : picture;
        last = std::max(last, ms);
        QTimer::singleShot(ms, this, [this, file] {
            if (file.startsWith(QLatin1String("screen:"))) {
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(file.mid(7), "PNG");
            } else if (deliveriesWindow_) {
                deliveriesWindow_->grab().save(file, "PNG");
            }
        });
    }
    QTimer::singleShot(last + 100, this, [this] { requestQuit(); });
}

}  // namespace app
