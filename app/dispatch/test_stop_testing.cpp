// The stop points of the test builds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "store/file_faults.h"
#include "test_stop.h"

namespace app {
namespace {

constexpr const char* kSteps[] = {"sending", "answered", "recorded", "marked", "deleted"};

bool known(const std::string& step) {
    return std::find(std::begin(kSteps), std::end(kSteps), step) != std::end(kSteps);
}

// A test that names a step the program does not have would otherwise run to the end and
// pass without ever stopping: it is told so and the program ends at once, before any send.
[[noreturn]] void refuse(const std::string& step) {
    std::string steps;
    for (const char* known : kSteps) steps += std::string(steps.empty() ? "" : ", ") + known;
    std::fprintf(stderr, "VEXTO_TEST_STOP_AT: no step \"%s\" (steps: %s)\n", step.c_str(),
                 steps.c_str());
    std::fflush(stderr);
    std::_Exit(kUnknownStopExitCode);
}

struct StopAt {
    std::string step;
    int nth = 1;
    int reached = 0;
};

StopAt& stopAt() {
    static StopAt at = [] {
        StopAt parsed;
        const char* text = std::getenv("VEXTO_TEST_STOP_AT");
        if (text == nullptr) return parsed;
        parsed.step = text;
        const std::size_t colon = parsed.step.find(':');
        if (colon != std::string::npos) {
            parsed.nth = std::atoi(parsed.step.c_str() + colon + 1);
            parsed.step.resize(colon);
        }
        if (!known(parsed.step)) refuse(parsed.step);
        return parsed;
    }();
    return at;
}

}  // namespace

void stopPoint(const char* step) {
    if (!known(step)) refuse(step);
    StopAt& at = stopAt();
    if (at.step.empty() || at.step != step) return;
    // With a file fault planned, the steps before it do not count: the stop is the crash
    // that follows the fault.
    if (store::fileFaultPlanned() && !store::fileFaultInjected()) return;
    if (++at.reached == at.nth) std::_Exit(kStopExitCode);
}

}  // namespace app
