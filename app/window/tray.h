// The tray icon that stands in for the window while it is minimised. During
// dispatch its tooltip tells the state at a glance, and its picture changes
// while the instance is not connected.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/deliveries/day_counts.h"
#include "app/log/log_line.h"

class QMenu;
class QAction;
class QSystemTrayIcon;

namespace app {

// What the tooltip shows; each part stays unknown until something tells it.
struct TrayStatus {
    QString instance;
    std::optional<bool> connected;
    QString notConnectedSince;   // "14/12 21:10:05": since when the connection is down
    std::optional<int> waiting;  // pending rows
    int retrying = 0;            // of them, rows waiting for a retry
    QString nextRetry;           // "21:15:00": when the first of them is tried again
    QString lastRow;             // "registro 3 enviada"
    QString lastTime;            // "14/12 21:10:05"
    QString logProblem;
    QString deskFault;         // "Envio parado: ...": a fault of the desk holds the queue
    bool journalHeld = false;  // no row goes out: the journal cannot record a send
    DayCounts today;           // the handled rows and receipts of the day
    // The rows handled last, the latest first, as the menu lists them.
    QStringList recentRows;
};

inline constexpr int kRecentRows = 5;

// Takes in what a log event says about the state (start, state check, the connection
// condition, row).
void applyLogEvent(TrayStatus& status, const std::string& time, const LogEvent& event);

// The tooltip's text, cut to what every notification area shows.
inline constexpr int kMostToolTipChars = 127;
QString trayToolTip(const TrayStatus& status);

// The icon with a mark that says "not connected".
QIcon notConnectedIcon(const QIcon& icon);
// The icon with an amber mark holding the count of messages not delivered.
QIcon notDeliveredIcon(const QIcon& icon, int count);

class Tray {
public:
    // Hidden at start. `restore` runs on click, double-click and the menu entry "Abrir",
    // `close` on the menu entry "Fechar ". Between them the menu lists the rows handled
    // last, once there are any.
    Tray(const QIcon& icon, const QString& toolTip, std::function<void()> restore,
         std::function<void()> close);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // False on desktops without a notification area: the window must then stay
    // reachable, so it minimises normally instead of hiding.
    static bool available();

    void show();
    void hide();
    bool isVisible() const;
    // Tooltip and picture from the state of dispatch.
    void setStatus(const TrayStatus& status);
    QString toolTip() const;
    bool showsNotConnected() const { return showsNotConnected_; }
    int showsNotDelivered() const { return showsNotDelivered_; }
    QAction* closeAction() const { return fechar_; }
    // A menu entry below "Abrir".
    QAction* addEntry(const QString& text, std::function<void()> handler);
    QAction* openAction() const { return abrir_; }
    // The menu's lines about the rows handled last (not clickable), the latest first.
    QStringList recentRowEntries() const;
    QSystemTrayIcon* icon() const { return icon_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    void showRecentRows(const QStringList& rows);

    QAction* abrir_ = nullptr;   // owned by menu_
    QAction* fechar_ = nullptr;  // owned by menu_
    QAction* recentTitle_ = nullptr;
    QList<QAction*> recentRows_;
    QIcon connectedIcon_;
    QIcon notConnectedIcon_;
    bool showsNotConnected_ = false;
    int showsNotDelivered_ = 0;
};

}  // namespace app
