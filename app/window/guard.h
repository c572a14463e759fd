// The user-interface loop's error report: whatever a handler throws is shown
// in a message box, and the loop goes on. Qt must never see an exception.
#pragma once

#include <exception>
#include <utility>

#include "message_box.h"
#include "messages.h"

namespace app {

// Shows the error's text; used by every handler and by the application's notify().
void reportError(const std::exception& error);
void reportUnknownError();

template <class Handler>
void guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportUnknownError();
    }
}

}  // namespace app
