#include "application.h"

#include "guard.h"

namespace app {

void reportError(const std::exception& error) { showMessage(QString::fromUtf8(error.what())); }

void reportUnknownError() { showMessage(QString::fromUtf8(texto::kErroDesconhecido)); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("vexto-whatsapp"));
    setApplicationDisplayName(QString::fromUtf8(texto::kTituloJanela));
    // The window hides in the tray when minimised and ends through its own
    // paths; no implicit quit when it is hidden or closed.
    setQuitOnLastWindowClosed(false);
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
