#include "font_engine.h"

namespace app {

void chooseFontEngine() {}

}  // namespace app
