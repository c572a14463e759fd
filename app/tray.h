// The tray icon that stands in for the window while it is minimised.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QSystemTrayIcon;

namespace app {

class Tray {
public:
    // Hidden at start. `restore` runs on click and double-click, `close` on the
    // menu entry "Fechar ".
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
    QAction* closeAction() const { return fechar_; }
    QSystemTrayIcon* icon() const { return icon_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QAction* fechar_ = nullptr;  // owned by menu_
};

}  // namespace app
