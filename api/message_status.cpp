/*
 * Gathers the status texts the server holds for one message id and picks the one furthest along.
 * messageStatuses asks page by page and keeps the server's order and repeats; furthestStatus ranks
 * such a list by position in kStatusOrder, so neither order nor repeats change its result. No
 * state is kept between calls.
 */
#include "message_status.h"

#include <algorithm>
#include <iterator>

#include "client.h"
#include "json.h"
#include "request.h"

namespace evolution {
namespace {

constexpr int kPageSize = 10;
constexpr int kMostPages = 20;

// Position in kStatusOrder, from 0 for PENDING to 5 for PLAYED; -1 for other text, the empty
// string included.
int rankOf(const std::string& status) {
    const auto* at = std::find_if(std::begin(kStatusOrder), std::end(kStatusOrder),
                                  [&](const char* s) { return status == s; });
    return at == std::end(kStatusOrder) ? -1 : int(at - std::begin(kStatusOrder));
}

}  // namespace

std::string furthestStatus(const std::vector<std::string>& statuses) {
    std::string furthest;
    for (const std::string& status : statuses) {
        // The empty start ranks -1, so an unknown status never replaces it. With READ then
        // SERVER_ACK, 4 beats -1 and 1 does not beat 4, leaving READ.
        if (rankOf(status) > rankOf(furthest)) furthest = status;
    }
    return furthest;
}

std::vector<std::string> messageStatuses(const ClientSettings& settings,
                                         const std::string& messageId) {
    std::vector<std::string> statuses;
    std::vector<std::string> lastPage;  // each record as written, to know a page seen again
    for (int page = 1; page <= kMostPages; ++page) {
        const JsonValue body = JsonValue::object({
            {"where", JsonValue::object({{"id", JsonValue::string(messageId)}})},
            {"page", JsonValue::integer(page)},
            {"offset", JsonValue::integer(kPageSize)},
        });
        const auto answer = performJson(
            settings, jsonRequest("POST", instancePath(settings, "/chat/findStatusMessage/"),
                                  KeyKind::Instance, body));
        std::vector<std::string> records;
        std::vector<std::string> found;
        for (const JsonValue& record : requireArray(answer).items()) {
            // Recorded before the checks below, so records without a usable status still count
            // towards a full page.
            records.push_back(writeJson(record));
            if (!record.isObject()) continue;
            const JsonValue* status = optionalMember(&record, "status");
            if (status && status->isString()) found.push_back(status->text());
        }
        // Tested before the insert, so a repeated page adds nothing.
        if (page > 1 && records == lastPage) break;  // the server does not page: all seen
        statuses.insert(statuses.end(), found.begin(), found.end());
        if (records.size() < std::size_t(kPageSize)) break;
        lastPage = std::move(records);
    }
    return statuses;
}

}  // namespace evolution
