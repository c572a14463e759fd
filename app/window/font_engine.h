// Which engine draws the program's text, chosen before the application object exists.
#pragma once

namespace app {

// On Windows: Qt's DirectWrite engine, unless QT_QPA_PLATFORM already names the platform
// (the tests' minimal one, say). Qt 6.4's default GDI engine measures the glyphs of a
// substituted font wrongly under Wine, and a line edit then places its text outside its
// own frame: the fields look empty. Elsewhere: nothing, the platform's own choice.
void chooseFontEngine();

}  // namespace app
