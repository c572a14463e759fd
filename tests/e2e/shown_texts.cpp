// What a person can read in a window, for the tests that check that no key shows.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

#include "harness.h"

namespace e2e {
namespace {

// Casts to a kind the widget is not give null, so each widget adds just what its kind shows.
void appendTextsOf(const QWidget& widget, QStringList& texts) {
    texts << widget.windowTitle() << widget.toolTip() << widget.accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) texts << button->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) {
        texts << edit->toPlainText();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        // Any other echo mode hides or masks what was typed, so only a Normal field's text counts
        // as readable.
        if (line->echoMode() == QLineEdit::Normal) texts << line->text();
        texts << line->placeholderText();
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i) << tabs->tabToolTip(i);
    }
}

}  // namespace

QStringList shownTexts(const QWidget& window) {
    QStringList texts;
    appendTextsOf(window, texts);
    // The search goes down through all levels but leaves out the window itself, hence the call
    // above. Hidden widgets count too, such as those on a tab not selected.
    for (const QWidget* child : window.findChildren<QWidget*>()) appendTextsOf(*child, texts);
    // Unset titles and tooltips come as empty strings.
    texts.removeAll(QString());
    return texts;
}

}  // namespace e2e
