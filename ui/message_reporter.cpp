// The one way the preset button talks to the user. The program replaces the default so that
// its own box (which also logs and can close itself when nobody is at the machine) is used.
#include <QApplication>
#include <QMessageBox>

#include "te_bit_btn2.h"

namespace ui {
namespace {

MessageReporter& installedReporter() {
    static MessageReporter reporter;
    return reporter;
}

void showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace

void setMessageReporter(MessageReporter reporter) { installedReporter() = std::move(reporter); }

void reportMessage(const QString& text) {
    // A copy: the reporter may install another one while it runs.
    if (const MessageReporter reporter = installedReporter()) {
        reporter(text);
    } else {
        showInformation(text);
    }
}

}  // namespace ui
