// Qt's own warnings (a platform plugin's, a font's, the DPI awareness that Wine refuses to
// set) mean nothing to the person at the computer: they go to the log, never to a console, and
// the ones that say nothing at all to support either are dropped.
#pragma once

#include <string_view>

namespace app {

// Whether a message of Qt's says nothing to anyone: kept out of the log too.
bool isMeaninglessQtMessage(std::string_view category, std::string_view text);

// Qt's messages go to the log as "qt" events from this call on (a debug message nowhere).
void routeQtMessagesToLog();

}  // namespace app
