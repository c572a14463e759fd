#include "application.h"

#include "guard.h"
#include "qt_translation.h"

namespace app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("vexto-whatsapp"));
    setApplicationDisplayName(QString::fromUtf8(texto::kTituloJanela));
    // The window hides in the tray when minimised and ends through its own
    // paths; no implicit quit when it is hidden or closed.
    setQuitOnLastWindowClosed(false);
    installQtTranslation(*this);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void requestQuit() {
    // exit() rather than quit(): quit() would close the windows first, and
    // closing the main window saves the instance to the company table.
    QCoreApplication::exit(0);
}

}  // namespace app
