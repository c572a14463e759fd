#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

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

void writeLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

void showMessage(const QString& text) {
    writeLine(text);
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
