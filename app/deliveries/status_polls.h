// The status polls a run can make: on its own instance with its key, and on the default
// instance with the default instance's key when the settings give one. A message sent by
// any other instance is left to a run that has that instance's key.
#pragma once

#include <string>

#include "api/client.h"
#include "receipt_follower.h"

namespace app {

// `own`: the client's settings as the run uses them (a copy goes with each poll, which
// runs away from the client's thread). Polls are bounded more tightly than a send.
StatusPolls statusPolls(const evolution::ClientSettings& own, const std::string& defaultInstance,
                        const std::string& defaultKey);

}  // namespace app
