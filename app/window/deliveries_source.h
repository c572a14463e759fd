// Where the deliveries window reads: the record and the queue beside it, through handles
// of its own (the feed's thread never shares a cursor with dispatch or with the window).
#pragma once

#include <memory>
#include <string>

#include "deliveries_window.h"

namespace store {
class Environment;
}

namespace app {

class ResendLinks;

// The record read as it is, with the links "Reenviar" made that wait to be written.
DeliveriesSource deliveriesSourceOf(const store::Environment& env, const std::string& alias,
                                    std::shared_ptr<const ResendLinks> links);

}  // namespace app
