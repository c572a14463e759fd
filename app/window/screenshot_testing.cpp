#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "application.h"
#include "message_box.h"
#include "screenshot.h"

namespace app {

void scheduleScreenshotIfAsked(QWidget& window) {
    const QString target = qEnvironmentVariable("VEXTO_SCREENSHOT");
    if (target.isEmpty()) return;
    // Late enough for the window to be shown and painted.
    QTimer::singleShot(1500, &window, [&window, target] {
        if (!window.grab().save(target, "PNG"))
            writeLine(QStringLiteral("screenshot failed: ") + target);
        requestQuit();
    });
}

QString deliveriesScreenshotTarget() { return qEnvironmentVariable("VEXTO_SCREENSHOT_ENTREGAS"); }

}  // namespace app
