// The user-interface loop's error report: whatever a handler throws is shown
// in a message box, and the loop goes on. Qt must never see an exception.
#pragma once

#include <exception>
#include <utility>

#include "app/texts/messages.h"
#include "message_box.h"

namespace app {

// Runs `handler`; what it throws reaches `report` as the error's text.
template <class Handler>
void guardedWith(Handler&& handler, void (*report)(const QString&)) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QString::fromUtf8(texto::kErroDesconhecido));
    }
}

// Shows the error's text at once; used by every handler and by the application's notify().
template <class Handler>
void guarded(Handler&& handler) noexcept {
    guardedWith(std::forward<Handler>(handler), showMessage);
}

// The same for a handler that nothing may wait for (the dispatch tick): the error is
// shown after the handler has returned, one box at a time (reportLater).
template <class Handler>
void guardedReportLater(Handler&& handler) noexcept {
    guardedWith(std::forward<Handler>(handler), reportLater);
}

}  // namespace app
