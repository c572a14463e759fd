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

// Tests see every message here (nullptr restores the box).
using MessageSink = std::function<void(const QString&)>;
void setMessageSink(MessageSink sink);

// Logs a remark as one line (line breaks inside are escaped).
void writeLine(const QString& text);

}  // namespace app
