#include "tray.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "app/deliveries/delivery_status.h"
#include "app/texts/delivery_texts.h"
#include "app/texts/messages.h"
#include "guard.h"
#include "number_text.h"
#include "shown_time.h"

namespace app {
namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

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
    if (status.notConnectedSince.isEmpty()) status.notConnectedSince = shownTime(time);
}

// The sizes a notification area asks for (16 at 100 %, up to 32 at 200 %), and a large
// one for everything else.
constexpr int kPictureSizes[] = {16, 20, 24, 32, 40, 48, 64};

// Long enough to read "Encerrando: ..." once.
constexpr std::int64_t kEndingSeenMs = 2000;

// The messages not delivered are the tooltip's first line: not repeated here.
QString todayText(const DayCounts& today) {
    const struct {
        int count;
        texto::Plural words;
    } parts[] = {{today.sent, texto::kDicaHojeEnviadas},
                 {today.delivered, texto::kDicaHojeEntregues},
                 {today.read, texto::kDicaHojeLidas},
                 {today.refused, texto::kDicaHojeRecusadas}};
    // Only what happened: the notification area shows 127 characters in all.
    QStringList said;
    for (const auto& part : parts) {
        if (part.count > 0)
            said << QString::number(part.count) + fromUtf8(texto::forCount(part.words, part.count));
    }
    return fromUtf8(texto::kDicaHoje) + said.join(QStringLiteral(", "));
}

// A disc in the icon's corner, `fill` coloured, over the picture faded by `opacity`; each
// size drawn by itself, so that the figures are whole pixels of a readable size.
QIcon markedIcon(const QIcon& icon, double opacity, const QColor& fill, const QString& label) {
    QIcon marked;
    for (const int size : kPictureSizes) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        icon.paint(&painter, picture.rect());
        painter.setOpacity(1.0);
        const MarkPlace place = markPlace(size);
        painter.setPen(QPen(Qt::white, std::max(1, size / 16)));
        painter.setBrush(fill);
        painter.drawEllipse(place.disc);
        if (!label.isEmpty()) {
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(label.size() > 1 ? place.figurePixels * 4 / 5 : place.figurePixels);
            painter.setFont(font);
            painter.drawText(place.disc, Qt::AlignCenter, label);
        }
        painter.end();
        marked.addPixmap(picture);
    }
    return marked;
}

// What the menu and the tooltip say of a row: the window's own words.
QString wordsOf(const LogEvent& event) {
    if (event.kind == "retry") return fromUtf8(texto::kDicaAguarda);
    if (!event.value("id")) return fromUtf8(kRefusedWords);
    return fromUtf8(statusWord("SERVER_ACK")->words);
}

void noteRow(TrayStatus& status, const std::string& time, const LogEvent& event) {
    RecentRow row;
    row.record = static_cast<std::uint32_t>(std::stoul("0" + event.value("record").value_or("")));
    row.messageId = event.value("id").value_or("");
    row.number = numberAsWritten(event.value("number").value_or(""));
    row.words = wordsOf(event);
    // The menu is short: a row of today by its clock alone, of any other day with its date.
    row.time = shownTimeOrClock(time);
    // A row tried again, or finished after its retries, is one entry.
    status.recentRows.removeIf(
        [&](const RecentRow& r) { return r.record == row.record && r.messageId.empty(); });
    status.recentRows.prepend(row);
    while (status.recentRows.size() > kRecentRows) status.recentRows.removeLast();
}

// A receipt, a message found late or a resend moves a listed row's words on.
void noteLaterStep(TrayStatus& status, const LogEvent& event) {
    const std::string id = event.value("id").value_or("");
    const std::string record = event.value("record").value_or("");
    for (RecentRow& row : status.recentRows) {
        const bool same = event.kind == "resend" ? std::to_string(row.record) == record
                                                 : !id.empty() && row.messageId == id;
        if (!same) continue;
        if (event.kind == "undelivered") {
            row.words = fromUtf8(kNotDeliveredWords);
        } else if (event.kind == "resend") {
            row.words = fromUtf8(texto::kReenviadaRegistro)
                            .arg(QString::fromStdString(event.value("copy").value_or("?")));
        } else if (const StatusWord* s = statusWord(event.value("status").value_or(""))) {
            row.words = fromUtf8(s->words);
        }
    }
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
    if (event.kind == "row" || event.kind == "retry") noteRow(status, time, event);
    if (event.kind == "receipt" || event.kind == "undelivered" || event.kind == "resend")
        noteLaterStep(status, event);
    // A message resent leaves the count of those not delivered: its copy is on its way.
    if (event.kind == "resend" && event.value("was") == kNotDeliveredWords &&
        status.today.notDelivered > 0) {
        status.today.notDelivered -= 1;
    }
}

QString RecentRow::text() const {
    QString line = time + QLatin1Char(' ');
    line += number.isEmpty() ? fromUtf8(texto::kDicaRegistro) + QString::number(record) : number;
    return line + QStringLiteral(" - ") + words;
}

MarkPlace markPlace(int size) {
    // Three quarters of a small picture: a figure of at least 9 pixels at 16.
    const int disc = size <= 32 ? size * 3 / 4 : size / 2;
    return {QRect(size - disc, size - disc, disc, disc), disc * 3 / 4};
}

QString trayToolTip(const TrayStatus& status) {
    QStringList lines;
    // In the order of what the desk must act on: the tooltip is cut at the system's limit.
    if (const int late = status.today.notDelivered; late > 0) {
        lines << fromUtf8(texto::forCount(texto::kDicaNaoEntregues, late)).arg(late);
    }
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
    lines << fromUtf8(texto::kDicaUltima) + (status.recentRows.isEmpty()
                                                 ? fromUtf8(texto::kDicaNenhuma)
                                                 : status.recentRows.front().text());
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
    notify = [this](const QString& title, const QString& text) {
        icon_->showMessage(title, text, QSystemTrayIcon::Information);
    };
    notDeliveredTold_ = std::make_unique<QTimer>();
    notDeliveredTold_->setSingleShot(true);
    QObject::connect(notDeliveredTold_.get(), &QTimer::timeout, [this] {
        const int newly = showsNotDeliveredCount_ - toldNotDelivered_;
        toldNotDelivered_ = showsNotDeliveredCount_;
        if (newly <= 0 || !notify) return;
        notify(fromUtf8(texto::kTituloJanela),
               fromUtf8(texto::forCount(texto::kAvisoNaoEntregues, newly)).arg(newly));
    });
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

void Tray::noteNotDelivered(int count) {
    showsNotDeliveredCount_ = count;
    // A new day, or late messages that arrived or were resent: told from there on.
    if (count < toldNotDelivered_) toldNotDelivered_ = count;
    if (count > toldNotDelivered_ && !notDeliveredTold_->isActive())
        notDeliveredTold_->start(gatherMs_);
}

void Tray::setStatus(const TrayStatus& status) {
    icon_->setToolTip(trayToolTip(status));
    if (status.recentRows != shownRecent_) showRecentRows(status.recentRows);
    noteNotDelivered(status.today.notDelivered);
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

int Tray::msUntilEndingSeen() const {
    if (!endingToldAt_) return 0;
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - *endingToldAt_);
    return static_cast<int>(std::max<std::int64_t>(0, kEndingSeenMs - shown.count()));
}

void Tray::tellEnding(const QString& text, bool windowInSight) {
    endingToldAt_ = std::chrono::steady_clock::now();
    const QString title = fromUtf8(texto::kTituloJanela);
    if (isVisible() && notify) notify(title, text);
    if (windowInSight) return;
    endingNotice_ = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    endingNotice_->setObjectName(QStringLiteral("avisoEncerrando"));
    endingNotice_->setWindowTitle(title);
    endingNotice_->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(endingNotice_.get());
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    auto* words = new QLabel(text);
    words->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(words);
    endingNotice_->setFixedWidth(320);
    endingNotice_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        endingNotice_->move(room.right() - endingNotice_->width() - 12,
                            room.bottom() - endingNotice_->height() - 12);
    }
    endingNotice_->show();
}

QStringList Tray::recentRowEntries() const {
    QStringList rows;
    for (const QAction* row : recentRows_) rows << row->text();
    return rows;
}

// The entries stand between the section's title and the separator above "Fechar ".
void Tray::showRecentRows(const QList<RecentRow>& rows) {
    qDeleteAll(recentRows_);
    recentRows_.clear();
    shownRecent_ = rows;
    const QList<QAction*> entries = menu_->actions();
    QAction* before = entries.at(entries.indexOf(recentTitle_) + 1);
    for (const RecentRow& recent : rows) {
        auto* row = new QAction(recent.text(), menu_.get());
        const std::uint32_t record = recent.record;
        QObject::connect(row, &QAction::triggered, [this, record] {
            if (openRow_) guarded([&] { openRow_(record); });
        });
        menu_->insertAction(before, row);
        recentRows_ << row;
    }
    recentTitle_->setVisible(!rows.isEmpty());
}

}  // namespace app
