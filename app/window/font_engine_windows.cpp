#include "font_engine.h"

#include <QByteArray>
#include <QtGlobal>

namespace app {

void chooseFontEngine() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=directwrite"));
    }
}

}  // namespace app
