// What a server's error body says, read from its parsed JSON, never from its text: a body
// written compactly, with spaces or pretty-printed says the same. The bodies are
// {"status":N,"error":"…","response":{"message":X}}, X a string, an array of strings, or an
// array of objects (the not-on-WhatsApp refusal of a send).
#pragma once

#include <string>

namespace app {

// A send refused because the number has no WhatsApp: an object of the message's array has
// "exists" false.
bool saysNotOnWhatsApp(const std::string& errorBody);
// The instance is not connected to WhatsApp right now: the message is "Connection Closed"
// (alone, or the only string of its array).
bool saysConnectionClosed(const std::string& errorBody);

}  // namespace app
