// Qt's own dialogs and buttons (the file dialog, the message box's buttons) speak the
// program's language: Qt's Portuguese translation, from beside the program (the Windows
// folder carries it) or from where the system's Qt keeps its translations.
#pragma once

#include <QString>

class QCoreApplication;

namespace app {

// The file found and loaded, or empty when there is none; the program then goes on with
// Qt's English. The translator lives as long as the application.
QString installQtTranslation(QCoreApplication& application);

}  // namespace app
