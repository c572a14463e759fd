/*
 * Puts an icon with a one-entry menu into the system tray and passes the user's actions on to two
 * callbacks given at construction. Both run through guarded, and showing or hiding affects the
 * icon alone.
 */
#include "tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "guard.h"
#include "messages.h"

namespace app {

Tray::Tray(const QIcon& icon, const QString& toolTip, std::function<void()> restore,
           std::function<void()> close)
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(icon)) {
    fechar_ = menu_->addAction(QString::fromUtf8(texto::kMenuFechar));
    QObject::connect(fechar_, &QAction::triggered, [close = std::move(close)] { guarded(close); });
    icon_->setToolTip(toolTip);
    icon_->setContextMenu(menu_.get());
    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated,
        [restore = std::move(restore)](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons, such as the right click that opens the menu, must not bring the
            // window back.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                guarded(restore);
            }
        });
}

// Defined here, where QMenu and QSystemTrayIcon are complete types, as unique_ptr needs for
// deletion. icon_ is declared last and so goes first, while its menu still exists.
Tray::~Tray() = default;

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void Tray::show() { icon_->show(); }

void Tray::hide() { icon_->hide(); }

bool Tray::isVisible() const { return icon_->isVisible(); }

}  // namespace app
