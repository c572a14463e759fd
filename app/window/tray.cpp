#include "tray.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "app/texts/delivery_texts.h"
#include "app/texts/messages.h"
#include "app/texts/shown_time.h"
#include "guard.h"

namespace app {
namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// "2026-12-14T21:10:05.123-03:00" read as "14/12 21:10:05".
QString shortTime(const std::string& time) {
    return QString::fromStdString(texto::shownTime(time));
}

QString connectionText(const TrayStatus& status) {
    if (!status.connected) return fromUtf8(texto::kDicaSemVerificacao);
    if (*status.connected) return fromUtf8(texto::kDicaConectada);
    QString text = fromUtf8(texto::kDicaNaoConectada);
    if (!status.notConnectedSince.isEmpty()) {
        text += fromUtf8(texto::kDicaDesde) + status.notConnectedSince;
    }
    return text;
}

// The connection condition: down since its start (also when no state came, the request
// having failed), up again at its end.
void applyConnection(TrayStatus& status, const std::string& time, const LogEvent& event) {
    const std::optional<std::string> condition = event.value("condition");
    if (condition == "ended") {
        status.connected = true;
        status.notConnectedSince.clear();
        return;
    }
    status.connected = false;
    if (status.notConnectedSince.isEmpty()) status.notConnectedSince = shortTime(time);
}

constexpr int kPictureSize = 64;

QString todayText(const DayCounts& today) {
    const struct {
        int count;
        const char* words;
    } parts[] = {{today.sent, texto::kDicaHojeEnviadas},
                 {today.delivered, texto::kDicaHojeEntregues},
                 {today.read, today.read == 1 ? texto::kDicaHojeLida : texto::kDicaHojeLidas},
                 {today.refused, texto::kDicaHojeRecusadas},
                 {today.notDelivered, texto::kDicaHojeNaoEntregues}};
    // Only what happened: the notification area shows 127 characters in all.
    QStringList said;
    for (const auto& part : parts) {
        if (part.count > 0) said << QString::number(part.count) + fromUtf8(part.words);
    }
    return fromUtf8(texto::kDicaHoje) + said.join(QStringLiteral(", "));
}

// A disc in the icon's corner, `fill` coloured, over the picture faded by `opacity`.
QIcon markedIcon(const QIcon& icon, double opacity, const QColor& fill, const QString& label) {
    QPixmap picture(kPictureSize, kPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    icon.paint(&painter, picture.rect());
    painter.setOpacity(1.0);
    painter.setPen(QPen(Qt::white, kPictureSize / 16));
    painter.setBrush(fill);
    const int disc = kPictureSize / 2;
    const QRect place(kPictureSize - disc - 1, kPictureSize - disc - 1, disc, disc);
    painter.drawEllipse(place);
    if (!label.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(disc * 2 / 3);
        painter.setFont(font);
        painter.drawText(place, Qt::AlignCenter, label);
    }
    return QIcon(picture);
}

}  // namespace

void applyLogEvent(TrayStatus& status, const std::string& time, const LogEvent& event) {
    countEvent(status.today, time, event);
    if (event.kind == "start" || event.kind == "state") {
        if (const auto instance = event.value("instance")) {
            status.instance = QString::fromStdString(*instance);
        }
    }
    if (event.kind == "state") status.connected = event.value("connected") == "yes";
    if (event.kind == "connection") applyConnection(status, time, event);
    if (event.kind == "desk") {
        status.deskFault = event.value("condition") == "ended"
                               ? QString()
                               : QString::fromStdString(event.value("summary").value_or(""));
    }
    if (event.kind == "journal" && event.value("condition")) {
        status.journalHeld = event.value("condition") != "ended";
    }
    if (event.kind == "row" || event.kind == "retry") {
        const bool sent = event.value("id").has_value();
        const char* outcome = event.kind == "retry" ? texto::kDicaAguarda
                              : sent                ? texto::kDicaEnviada
                                                    : texto::kDicaFalhou;
        status.lastRow = fromUtf8(texto::kDicaRegistro) +
                         QString::fromStdString(event.value("record").value_or("?")) +
                         QLatin1Char(' ') + fromUtf8(outcome);
        status.lastTime = shortTime(time);
        status.recentRows.prepend(status.lastRow + fromUtf8(texto::kDicaAs) + status.lastTime);
        while (status.recentRows.size() > kRecentRows) status.recentRows.removeLast();
    }
}

QString trayToolTip(const TrayStatus& status) {
    QStringList lines;
    lines << fromUtf8(texto::kTituloJanela);
    // First: the tooltip is cut, and this is what the desk must act on.
    if (status.journalHeld) lines << fromUtf8(texto::kDicaDiarioSemGravar);
    lines << fromUtf8(texto::kDicaInstancia) + status.instance + QStringLiteral(" - ") +
                 connectionText(status);
    if (!status.deskFault.isEmpty()) lines << status.deskFault;
    // Rows waiting for a retry share the queue's line: the tooltip has room for few.
    QString queue = fromUtf8(texto::kDicaNaFila) + QString::number(status.waiting.value_or(0));
    if (status.retrying > 0) {
        queue += fromUtf8(texto::kDicaNovaTentativa) + QString::number(status.retrying) +
                 fromUtf8(texto::kDicaProxima) + status.nextRetry + QLatin1Char(')');
    }
    if (status.waiting || status.retrying > 0) lines << queue;
    if (status.today.any()) lines << todayText(status.today);
    lines << fromUtf8(texto::kDicaUltima) +
                 (status.lastRow.isEmpty()
                      ? fromUtf8(texto::kDicaNenhuma)
                      : status.lastRow + fromUtf8(texto::kDicaAs) + status.lastTime);
    if (!status.logProblem.isEmpty()) lines << status.logProblem;
    QString text = lines.join(QLatin1Char('\n'));
    if (text.size() > kMostToolTipChars) text = text.left(kMostToolTipChars - 1) + QChar(0x2026);
    return text;
}

// Beside "Abrir": what opens a window, above the rows handled last.
QAction* Tray::addEntry(const QString& text, std::function<void()> handler) {
    auto* entry = new QAction(text, menu_.get());
    menu_->insertAction(recentTitle_, entry);
    QObject::connect(entry, &QAction::triggered,
                     [handler = std::move(handler)] { guarded(handler); });
    return entry;
}

QIcon notConnectedIcon(const QIcon& icon) {
    // Faded picture with a red disc in its corner: readable at 16 pixels too.
    return markedIcon(icon, 0.45, QColor(200, 30, 30), {});
}

QIcon notDeliveredIcon(const QIcon& icon, int count) {
    return markedIcon(icon, 1.0, QColor(230, 150, 0),
                      count > 9 ? QStringLiteral("9+") : QString::number(count));
}

Tray::Tray(const QIcon& icon, const QString& toolTip, std::function<void()> restore,
           std::function<void()> close)
    : menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(icon)),
      connectedIcon_(icon),
      notConnectedIcon_(notConnectedIcon(icon)) {
    abrir_ = menu_->addAction(fromUtf8(texto::kMenuAbrir));
    QObject::connect(abrir_, &QAction::triggered, [restore] { guarded(restore); });
    recentTitle_ = menu_->addSection(fromUtf8(texto::kMenuUltimosRegistros));
    recentTitle_->setVisible(false);
    menu_->addSeparator();
    fechar_ = menu_->addAction(fromUtf8(texto::kMenuFechar));
    QObject::connect(fechar_, &QAction::triggered, [close = std::move(close)] { guarded(close); });
    icon_->setToolTip(toolTip);
    icon_->setContextMenu(menu_.get());
    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated,
        [restore](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                guarded(restore);
            }
        });
}

Tray::~Tray() = default;

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void Tray::show() { icon_->show(); }

void Tray::hide() { icon_->hide(); }

bool Tray::isVisible() const { return icon_->isVisible(); }

void Tray::setStatus(const TrayStatus& status) {
    icon_->setToolTip(trayToolTip(status));
    if (status.recentRows != recentRowEntries()) showRecentRows(status.recentRows);
    const bool notConnected = status.connected == false || !status.deskFault.isEmpty();
    // Not connected says more than late messages: it holds every message.
    const int notDelivered = notConnected ? 0 : status.today.notDelivered;
    if (notConnected != showsNotConnected_ || notDelivered != showsNotDelivered_) {
        icon_->setIcon(notConnected       ? notConnectedIcon_
                       : notDelivered > 0 ? notDeliveredIcon(connectedIcon_, notDelivered)
                                          : connectedIcon_);
        showsNotConnected_ = notConnected;
        showsNotDelivered_ = notDelivered;
    }
}

QString Tray::toolTip() const { return icon_->toolTip(); }

QStringList Tray::recentRowEntries() const {
    QStringList rows;
    for (const QAction* row : recentRows_) rows << row->text();
    return rows;
}

// The entries stand between the section's title and the separator above "Fechar ".
void Tray::showRecentRows(const QStringList& rows) {
    qDeleteAll(recentRows_);
    recentRows_.clear();
    const QList<QAction*> entries = menu_->actions();
    QAction* before = entries.at(entries.indexOf(recentTitle_) + 1);
    for (const QString& text : rows) {
        auto* row = new QAction(text, menu_.get());
        row->setEnabled(false);
        menu_->insertAction(before, row);
        recentRows_ << row;
    }
    recentTitle_->setVisible(!rows.isEmpty());
}

}  // namespace app
