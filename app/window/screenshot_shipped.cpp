// The programs people install take no picture of themselves.
#include "screenshot.h"

namespace app {

void scheduleScreenshotIfAsked(QWidget&) {}

QString deliveriesScreenshotTarget() { return {}; }

}  // namespace app
