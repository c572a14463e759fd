#include "status_polls.h"

#include "api/message_status.h"

namespace app {
namespace {

constexpr long kPollConnectMs = 10000;
constexpr long kPollRequestMs = 20000;

StatusPoll pollWith(evolution::ClientSettings settings) {
    settings.Timeouts.connectMs = std::min(settings.Timeouts.connectMs, kPollConnectMs);
    settings.Timeouts.requestMs = std::min(settings.Timeouts.requestMs, kPollRequestMs);
    return [settings](const std::string& messageId) {
        StatusAnswer answer;
        answer.status = evolution::furthestStatus(evolution::messageStatuses(settings, messageId));
        return answer;
    };
}

}  // namespace

StatusPolls statusPolls(const evolution::ClientSettings& own, const std::string& defaultInstance,
                        const std::string& defaultKey) {
    return [own, defaultInstance, defaultKey](const std::string& instance) -> StatusPoll {
        if (instance.empty()) return {};
        if (instance == own.NomeInstancia && !own.ChaveApi.empty()) return pollWith(own);
        if (instance == defaultInstance && !defaultKey.empty()) {
            evolution::ClientSettings settings = own;
            settings.NomeInstancia = instance;
            settings.ChaveApi = defaultKey;
            return pollWith(settings);
        }
        return {};
    };
}

}  // namespace app
