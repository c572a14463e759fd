// The programs people install stop at no step.
#include "test_stop.h"

namespace app {

void stopPoint(const char*) {}

}  // namespace app
