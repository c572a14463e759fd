// The tray icon. In dispatch mode it stays in the notification area as long as the
// program runs, the window shown or not; in configuration mode it stands in for the
// window while that is minimised. Its tooltip tells the state at a glance, the messages
// not delivered first; its picture changes while the instance is not connected, or
// carries the count of messages not delivered; its menu lists the rows handled last.
#pragma once

#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/deliveries/day_counts.h"
#include "app/log/log_line.h"

class QMenu;
class QAction;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace app {

// A row handled lately, as the menu lists it; receipts move its words on.
struct RecentRow {
    std::uint32_t record = 0;  // the queue row
    std::string messageId;     // empty: refused
    QString number;            // as people write it
    QString words;             // the deliveries window's words: "enviada", "recusada", ...
    QString time;              // "14:09:02" today, "13/12/2026 14:09:02" before
    QString text() const;
    bool operator==(const RecentRow&) const = default;
};

// What the tooltip shows; each part stays unknown until something tells it.
struct TrayStatus {
    QString instance;
    std::optional<bool> connected;
    QString notConnectedSince;   // "14/12/2026 21:10:05": since when the connection is down
    std::optional<int> waiting;  // pending rows
    int retrying = 0;            // of them, rows waiting for a retry
    QString nextRetry;           // "21:15:00": when the first of them is tried again
    QString logProblem;
    QString deskFault;         // "Envio parado: ...": a fault of the desk holds the queue
    bool journalHeld = false;  // no row goes out: the journal cannot record a send
    DayCounts today;           // the handled rows and receipts of the day
    // The rows handled last, the latest first, as the menu lists them.
    QList<RecentRow> recentRows;
};

inline constexpr int kRecentRows = 5;

// Takes in what a log event says about the state (start, state check, the connection
// condition, row).
void applyLogEvent(TrayStatus& status, const std::string& time, const LogEvent& event);

// The tooltip's text, what the desk must act on first, cut to what every notification
// area shows (Windows keeps 127 characters).
inline constexpr int kMostToolTipChars = 127;
QString trayToolTip(const TrayStatus& status);

// The icon with a mark that says "not connected".
QIcon notConnectedIcon(const QIcon& icon);
// The icon with an amber mark holding the count of messages not delivered.
QIcon notDeliveredIcon(const QIcon& icon, int count);
// Where the mark sits on a picture `size` pixels wide, and the pixel size of its figures:
// drawn for each size, so that the count stays readable at 16 pixels.
struct MarkPlace {
    QRect disc;
    int figurePixels = 0;
};
MarkPlace markPlace(int size);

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
    // The menu's lines about the rows handled last, the latest first; a click on one runs
    // `open` with its queue row (the deliveries window at that row).
    QStringList recentRowEntries() const;
    QList<QAction*> recentRowActions() const { return recentRows_; }
    void onRecentRow(std::function<void(std::uint32_t record)> open) { openRow_ = std::move(open); }
    QSystemTrayIcon* icon() const { return icon_.get(); }
    // Tells the program's end while the row in hand finishes: in the notification area's
    // balloon, and, while the window is out of sight, in a small notice of its own at the
    // screen's corner (a balloon may be switched off, or the system may show none).
    void tellEnding(const QString& text, bool windowInSight);
    // How long the end should still wait so that its notice is seen at all: a wait after a
    // row is cut short at once, and the program would end the moment it was told.
    int msUntilEndingSeen() const;
    QWidget* endingNotice() const { return endingNotice_.get(); }
    // Messages that became "não entregue" are told once, a count for all that came within
    // `gatherMs` of each other (a test shortens it); `notify` shows the notification.
    void setNotDeliveredGathering(int gatherMs) { gatherMs_ = gatherMs; }
    std::function<void(const QString& title, const QString& text)> notify;

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    void showRecentRows(const QList<RecentRow>& rows);
    void noteNotDelivered(int count);
    std::function<void(std::uint32_t)> openRow_;
    std::unique_ptr<QTimer> notDeliveredTold_;
    std::unique_ptr<QWidget> endingNotice_;
    std::optional<std::chrono::steady_clock::time_point> endingToldAt_;
    int gatherMs_ = 3000;
    int toldNotDelivered_ = 0;  // the day's count the last notification covered
    int showsNotDeliveredCount_ = 0;
    QList<RecentRow> shownRecent_;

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
