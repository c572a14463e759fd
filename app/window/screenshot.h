// Picture of the window for the documentation, taken by the program itself
// when VEXTO_SCREENSHOT names a PNG file (used by scripts/screenshot only).
#pragma once

class QWidget;

namespace app {

void scheduleScreenshotIfAsked(QWidget& window);

}  // namespace app
