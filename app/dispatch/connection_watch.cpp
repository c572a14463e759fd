#include "connection_watch.h"

#include <algorithm>
#include <cctype>

#include "api/client.h"
#include "api/errors.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/texts/messages.h"
#include "retry_rules.h"

namespace app {
namespace {

constexpr char kConnection[] = "connection";
constexpr std::chrono::seconds kMostSingleMessageWait{30};

std::string replaced(std::string text, const std::string& field, const std::string& value) {
    const std::size_t at = text.find(field);
    if (at != std::string::npos) text.replace(at, field.size(), value);
    return text;
}

std::string seconds(std::chrono::seconds limit) { return std::to_string(limit.count()) + " s"; }

}  // namespace

std::optional<std::string> settingsFault(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::TransportError& error) {
        if (evolution::isSettingsFault(error.fault())) {
            return replaced(texto::kFalhaDeConfiguracao, "{motivo}", error.what());
        }
    } catch (...) {
    }
    return std::nullopt;
}

bool stateIsOpen(std::string state) {
    std::transform(state.begin(), state.end(), state.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return state == "open";
}

std::chrono::seconds notConnectedLimit(int notConnectedForS, bool singleMessage) {
    const std::chrono::seconds limit{notConnectedForS};
    return singleMessage ? std::min(limit, kMostSingleMessageWait) : limit;
}

bool failurePasses(const std::exception_ptr& failure) {
    const Remedy remedy = classify(failure).remedy;
    return remedy == Remedy::Retry || remedy == Remedy::LookUpFirst;
}

ConnectionWatch::ConnectionWatch(Clock clock) : clock_(clock), conditions_(std::move(clock)) {}

ConnectionVerdict ConnectionWatch::check(evolution::TApiVaVovazo& client,
                                         std::chrono::seconds limit) {
    std::string state;
    std::exception_ptr failure;
    try {
        state = client.StatusInstancia().State;
    } catch (...) {
        failure = std::current_exception();
    }
    return take(client.NomeInstancia(), state, failure, limit);
}

ConnectionVerdict ConnectionWatch::take(const std::string& instance, const std::string& state,
                                        const std::exception_ptr& failure,
                                        std::chrono::seconds limit) {
    lastFailure_ = failure;
    if (failure) {
        const std::string error = failureText(failure);
        if (const std::optional<std::string> words = settingsFault(failure)) {
            // No wait mends a CA file or a certificate that does not fit: said at once.
            logEvent({"state", {{"instance", instance}, {"error", error}, {"connected", "no"}}});
            endReason_ = "a configuração não alcança o servidor: " + error;
            advice_ = *words;
            return ConnectionVerdict::End;
        }
        if (!failurePasses(failure)) {
            // Said once: the end follows.
            logEvent({"state", {{"instance", instance}, {"error", error}, {"connected", "no"}}});
            endReason_ = "o pedido do estado foi recusado: " + error;
            return ConnectionVerdict::End;
        }
        return down(instance, {"error", error}, limit);
    }
    const bool open = stateIsOpen(state);
    logStateCheck(instance, state, open);
    if (!open) return down(instance, {"state", state}, limit);
    downSince_.reset();
    conditions_.set(kConnection, false, {});
    return ConnectionVerdict::Open;
}

ConnectionVerdict ConnectionWatch::down(const std::string& instance, const LogField& what,
                                        std::chrono::seconds limit) {
    const auto now = clock_();
    if (!downSince_) downSince_ = now;
    conditions_.set(kConnection, true,
                    {kConnection,
                     {{"instance", instance},
                      what,
                      {kTextField,
                       "não conectada: nenhum registro sai até ela voltar a abrir; o "
                       "programa termina se durar " +
                           seconds(limit)}}});
    if (now - *downSince_ < limit) return ConnectionVerdict::Waiting;
    endReason_ = "a instância ficou desconectada por " + seconds(limit);
    return ConnectionVerdict::End;
}

}  // namespace app
