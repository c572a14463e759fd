// The configuration window in-process, as the program makes it, with its
// message boxes, its quit request and its file dialog caught for the tests.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/setup/data_module.h"
#include "app/setup/settings.h"
#include "app/window/main_window.h"
#include "harness.h"

namespace e2e {

// Waits for the client's worker threads to end, then hands what they read to the window:
// a test that checks what a worker did waits for it, not for a while.
bool workersDone(int timeoutMs = 5000);

// The command line of configuration mode for instance `name` with `key`.
QStringList configuration(const QString& name, const QString& key);

// The program's log, written while it lives into `folder`, or into a folder of its own.
class LogCapture {
public:
    explicit LogCapture(const QString& folder = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of one event, in the order written.
    QStringList lines(const QString& event) const;

private:
    QTemporaryDir dir_;
    QString folder_;
};

// Deletes a window after checking that none of its texts shows a key.
struct CheckedWindowDelete {
    void operator()(app::TfrmEvolution* window) const;
};
using WindowPtr = std::unique_ptr<app::TfrmEvolution, CheckedWindowDelete>;

class WindowBench {
public:
    // Settings pointing at `serverUrl`, with the dispatch timer kept quiet.
    explicit WindowBench(const QString& serverUrl);
    ~WindowBench();
    WindowBench(const WindowBench&) = delete;
    WindowBench& operator=(const WindowBench&) = delete;

    QString companyFolder() const;
    QString dados2() const;
    // A window made from `settings` and the command line after the program's path.
    WindowPtr makeWindow(const QStringList& arguments);

    app::Settings settings;
    QTemporaryDir dir;
    app::TSdm1 dataModule;
    QStringList messages;  // every message box's text, checked for keys
    int quits = 0;
    QString chosenFile;
};

}  // namespace e2e
