#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "log.h"

namespace app {
namespace {

int g_timeoutMs = 0;

MessageSink& sink() {
    static MessageSink instance;
    return instance;
}

}  // namespace

void setMessageBoxTimeout(int milliseconds) { g_timeoutMs = milliseconds; }

void setMessageSink(MessageSink newSink) { sink() = std::move(newSink); }

void writeLine(const QString& text) { logNote("note", text); }

void showMessage(const QString& text) {
    logNote("message", text);
    if (sink()) {
        sink()(text);
        return;
    }
    if (QApplication::instance() == nullptr) return;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    if (g_timeoutMs > 0) {
        QTimer::singleShot(g_timeoutMs, &box, [&box] { box.done(QMessageBox::Ok); });
    }
    box.exec();
}

}  // namespace app
