// The test builds read the delay from the environment.
#include <QtGlobal>

#include "start_delay.h"

namespace app {

int showDelayMs() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VEXTO_TEST_SHOW_DELAY_MS", &ok);
    return ok && value > 0 && value <= 60000 ? value : 0;
}

}  // namespace app
