// Pictures of the windows for the documentation, taken by the program itself in a test
// build: of the main window when VEXTO_SCREENSHOT names a PNG file (docs/make-screenshot),
// of the deliveries window when VEXTO_SCREENSHOT_ENTREGAS does
// (docs/make-deliveries-screenshot). The programs people install take none.
#pragma once

#include <QString>

class QWidget;

namespace app {

void scheduleScreenshotIfAsked(QWidget& window);
// The PNG file the deliveries window is to be saved in; empty: none.
QString deliveriesScreenshotTarget();

}  // namespace app
