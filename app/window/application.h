// The application object: a QApplication that refuses to let an exception
// cross Qt's event loop (a safety net behind the handlers' own guards).
#pragma once

#include <QApplication>

namespace app {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Asks the user-interface loop to end once the running handler has returned.
// Windows are not closed on the way out, so nothing is saved.
void requestQuit();

}  // namespace app
