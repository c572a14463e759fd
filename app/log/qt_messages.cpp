#include "qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <iterator>

#include "log.h"

namespace app {
namespace {

// Said by Qt's Windows platform at every start under Wine, or by a system that has set
// the process's DPI awareness already: the window is drawn the same either way.
constexpr std::string_view kMeaningless[] = {
    "SetProcessDpiAwarenessContext",
    "SetProcessDpiAwareness",
    "DPI awareness",
};

void toLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const std::string text = message.toStdString();
    const std::string_view category = context.category ? context.category : "";
    if (isMeaninglessQtMessage(category, text)) return;
    // Qt may be in the middle of showing a window or of a worker's start: the line is kept
    // and written with the program's next event.
    logLater({"qt", {{"category", std::string(category)}, {kTextField, text}}});
}

}  // namespace

bool isMeaninglessQtMessage(std::string_view, std::string_view text) {
    for (const std::string_view words : kMeaningless) {
        if (text.find(words) != std::string_view::npos) return true;
    }
    return false;
}

void routeQtMessagesToLog() { qInstallMessageHandler(&toLog); }

}  // namespace app
