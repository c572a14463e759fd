/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of a handler in a Qt event loop. The signal's
 * number crosses a pipe as one byte, a QSocketNotifier wakes when it arrives, and the reason text
 * is built only then, outside the signal handler. Pipe and notifier are set up before the signals
 * are hooked, so passOn has an open descriptor to write to.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "app/texts/log_texts.h"
#include "termination.h"

namespace app {
namespace {

// A signal handler may do next to nothing: it only passes the signal's number
// through a pipe, and the user-interface loop reads it from there.
int g_pipe[2] = {-1, -1};

void passOn(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // The write end is non-blocking: with the pipe full, write returns at once instead of hanging
    // the interrupted thread.
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &number, 1);
}

QString nameOf(int signal) {
    switch (signal) {
        case SIGTERM:
            return QString::fromUtf8(texto::kFimPorSinal) + QStringLiteral("SIGTERM");
        case SIGINT:
            return QString::fromUtf8(texto::kFimPorSinal) + QStringLiteral("SIGINT (Ctrl+C)");
        case SIGHUP:
            return QString::fromUtf8(texto::kFimPorSinal) + QStringLiteral("SIGHUP") +
                   QString::fromUtf8(texto::kFimSessaoTerminou);
        default:
            return QString::fromUtf8(texto::kFimPorSinalNumero) + QString::number(signal);
    }
}

}  // namespace

void onTerminationRequest(QObject* context, std::function<void(const QString& why)> handler) {
    // The pipe is made once and kept. If that fails, no signal is hooked, and each keeps the
    // effect it had before.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [handler = std::move(handler)] {
                         // Several signals may wait behind one wake-up: the loop reads until the
                         // empty non-blocking pipe gives -1, calling the handler once per byte.
                         unsigned char number = 0;
                         while (::read(g_pipe[0], &number, 1) == 1) handler(nameOf(number));
                     });
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, rather than
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace app
