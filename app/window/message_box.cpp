#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <vector>

#include "app/log/log.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"

namespace app {
namespace {

int g_timeoutMs = 0;
// The boxes open now, innermost last (a box's own event loop can open another).
std::vector<QMessageBox*> g_openBoxes;

// Reports queued to the loop and not yet shown, oldest first.
std::deque<QString> g_pending;
// Reports that came while a box was open, oldest first: shown together once it closes.
std::vector<QString> g_gathered;

// One box for every report gathered while the last one was open, so that a person who
// clicks OK on the first refusal still learns of the others.
void showGathered() {
    if (g_gathered.empty() || !g_openBoxes.empty()) return;
    const std::vector<QString> gathered = std::move(g_gathered);
    g_gathered.clear();
    if (gathered.size() == 1) {
        showMessage(gathered.front());
        return;
    }
    QString text = QString::fromUtf8(texto::kAvisosReunidos).arg(gathered.size());
    for (const QString& report : gathered) text += QStringLiteral("\n\n\u2022 ") + report;
    showMessage(text);
}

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
    g_openBoxes.push_back(&box);
    box.exec();
    g_openBoxes.erase(std::find(g_openBoxes.begin(), g_openBoxes.end(), &box));
    if (g_openBoxes.empty() && !g_gathered.empty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { showGathered(); });
    }
}

void reportLater(const QString& text) {
    g_pending.push_back(text);
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (g_pending.empty()) return;
        const QString next = g_pending.front();
        g_pending.pop_front();
        if (!g_openBoxes.empty()) {
            logNote("note", QString::fromUtf8(texto::kAvisoReunido) + next);
            g_gathered.push_back(next);
            return;
        }
        showMessage(next);
    });
}

void logUnshownReports() {
    for (const QString& text : g_gathered)
        logNote("note", QString::fromUtf8(texto::kAvisoNaoMostrado) + text);
    for (const QString& text : g_pending)
        logNote("note", QString::fromUtf8(texto::kAvisoNaoMostrado) + text);
    g_gathered.clear();
    g_pending.clear();
}

void closeOpenMessages() {
    for (QMessageBox* box : g_openBoxes) box->done(QMessageBox::Ok);
}

}  // namespace app
