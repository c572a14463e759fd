#include "test_stop.h"

#include <cstdlib>
#include <string>

namespace app {
namespace {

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
        return parsed;
    }();
    return at;
}

}  // namespace

void stopPoint(const char* step) {
    StopAt& at = stopAt();
    if (at.step.empty() || at.step != step) return;
    if (++at.reached == at.nth) std::_Exit(137);
}

}  // namespace app
