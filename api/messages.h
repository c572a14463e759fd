// What every send of the client shares: reading the message identifier back.
#pragma once

#include <optional>
#include <string>

#include "json.h"

namespace evolution {

// The member "id" (read as text) of the object "key" of a send's answer.
// Empty when there is no answer value or no "key" object; TypeError when the
// answer is not an object; LookupError when "key" has no "id".
std::string readMessageId(const std::optional<JsonValue>& answer);
// The same, and the JID the server sent to ("key.remoteJid", empty when absent).
std::string readMessageId(const std::optional<JsonValue>& answer, std::string& remoteJid);

}  // namespace evolution
