// The one way the program talks to a person: a modal message box whose text
// also goes to the log (stderr and the log file), so an unattended run leaves a
// trace of every box.
#pragma once

#include <QString>
#include <functional>

namespace app {

// With a positive timeout every box closes by itself, as if OK were pressed,
// so a machine nobody watches never hangs on a box.
void setMessageBoxTimeout(int milliseconds);

// Logs the text as one line, then shows it in a modal box with OK.
void showMessage(const QString& text);

// An error that left a handler which must not be held up by its box (the dispatch tick):
// shown once that handler has returned, so the timer goes on ticking while the box is
// open. While another box is open it waits, with every other report that comes meanwhile,
// and once that box is closed one box lists them all: an unattended desk gets no pile of
// boxes, and a person who clicks OK still learns of every refusal.
void reportLater(const QString& text);

// Writes the reports still waiting to be shown to the log as notes: the program is ending
// (single-message dispatch after a refused row) and its loop will not show them.
void logUnshownReports();

// Closes every box that is open, as if OK were pressed: a box that must be seen (the end)
// takes the place of an older one.
void closeOpenMessages();

// Tests see every message here (nullptr restores the box).
using MessageSink = std::function<void(const QString&)>;
void setMessageSink(MessageSink sink);

// Logs a remark as one line (line breaks inside are escaped).
void writeLine(const QString& text);

}  // namespace app
