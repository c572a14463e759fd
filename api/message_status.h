// A sent message's receipts as the server keeps them: asked by the message's id alone, over
// every page the server has. The JID is left out of the question: the server sends to (and
// records under) a JID of its own rule, which for many Brazilian numbers is not the number
// as the caller wrote it, and 2.x filters on it exactly.
#pragma once

#include <string>
#include <vector>

namespace evolution {

struct ClientSettings;

// How far a message can get, in order; ERROR counts only while no phone confirmed it.
inline constexpr const char* kStatusOrder[] = {"PENDING",      "SERVER_ACK", "ERROR",
                                               "DELIVERY_ACK", "READ",       "PLAYED"};

// The furthest of `statuses` by kStatusOrder (whatever their order: 1.8.2 with a database
// answers newest first, 2.x oldest first with repeats); empty when none is known.
std::string furthestStatus(const std::vector<std::string>& statuses);

// Every status record of message `messageId` on the instance of `settings`, with its key:
// POST "/chat/findStatusMessage/{instance}" {"where":{"id"},"page":N,"offset":10}, page
// after page while pages come full (at most 20 pages; a server that ignores the page and
// answers the same again ends it). Throws the client's failure kinds.
std::vector<std::string> messageStatuses(const ClientSettings& settings,
                                         const std::string& messageId);

}  // namespace evolution
