// The crash test's hook: stops the program at a named step of a row's way out, as a kill
// would (no clean-up, no end line). Set VEXTO_TEST_STOP_AT=STEP or STEP:N (the N-th time the
// step is reached in this run); unset, every call is a no-op. Steps: sending, answered,
// recorded, marked, deleted.
#pragma once

namespace app {

void stopPoint(const char* step);

}  // namespace app
