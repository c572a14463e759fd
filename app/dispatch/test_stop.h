// The crash test's hook, in test builds only (the programs people install stop nowhere):
// stops the program at a named step of a row's way out, as a kill would (no clean-up, no
// end line), with exit code 137. Set VEXTO_TEST_STOP_AT=STEP or STEP:N (the N-th time the
// step is reached in this run); unset, every call is a no-op. Steps: sending, answered,
// recorded, marked, deleted. With a file fault planned (store/file_faults.h) a step counts
// only once the fault happened. A step the program does not have ends it at the first stop
// point with exit code 3 and a line on stderr.
#pragma once

namespace app {

inline constexpr int kStopExitCode = 137;
inline constexpr int kUnknownStopExitCode = 3;

void stopPoint(const char* step);

}  // namespace app
