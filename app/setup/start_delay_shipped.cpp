// The programs people install start without delay.
#include "start_delay.h"

namespace app {

int showDelayMs() { return 0; }

}  // namespace app
