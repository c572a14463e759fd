// A start slowed on purpose, for the tests of a slow desk (a loaded machine, a
// virus scanner, Wine): in test builds VEXTO_TEST_SHOW_DELAY_MS holds the window's first
// showing, and so the reading of the command line, back by that many milliseconds.
#pragma once

namespace app {

// 0 unless the variable holds a whole number from 1 to 60000.
int showDelayMs();

}  // namespace app
