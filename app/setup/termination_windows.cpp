#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/texts/log_texts.h"
#include "termination.h"

namespace app {
namespace {

// Set once, on the user-interface thread, before any request can arrive.
QPointer<QObject> g_context;
std::function<void(const QString& why)> g_handler;

// From the console's own thread: the handler runs later on the context's thread.
void passOn(const QString& why) {
    QMetaObject::invokeMethod(
        g_context, [why] { g_handler(why); }, Qt::QueuedConnection);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            passOn(QString::fromUtf8(texto::kFimPorSinal) + QStringLiteral("Ctrl+C"));
            return TRUE;
        case CTRL_BREAK_EVENT:
            passOn(QString::fromUtf8(texto::kFimPorSinal) + QStringLiteral("Ctrl+Break"));
            return TRUE;
        case CTRL_CLOSE_EVENT:
            passOn(QString::fromUtf8(texto::kFimConsoleFechado));
            // The system ends the process when this returns: give the loop a moment.
            ::Sleep(2000);
            return TRUE;
        default:
            return FALSE;
    }
}

// The Windows session ending (log off, shut down) reaches the windows of a program
// without a console as WM_ENDSESSION; the process may be gone once it is answered,
// so the handler runs at once, on this (the user-interface) thread.
class SessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam && !ended_ && g_handler) {
            ended_ = true;
            g_handler(QString::fromUtf8(texto::kFimSessaoWindows));
        }
        return false;
    }

private:
    bool ended_ = false;
};

}  // namespace

void onTerminationRequest(QObject* context, std::function<void(const QString& why)> handler) {
    g_context = context;
    g_handler = std::move(handler);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    static SessionEnd sessionEnd;
    QCoreApplication::instance()->installNativeEventFilter(&sessionEnd);
}

}  // namespace app
