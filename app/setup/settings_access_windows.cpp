#include "settings.h"

namespace app {

// Windows has no mode bits: who may read the file is its access list, inherited
// from the program folder and set by whoever installs the program there.
bool readableByOthers(const QString&) { return false; }

}  // namespace app
