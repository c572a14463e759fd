#include "server_line.h"

#include <QString>
#include <utility>

#include "api/errors.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/texts/log_texts.h"

namespace app {
namespace {

using evolution::TVersionOption;

// A proxy in front of a server that is down or restarting answers for it.
bool isGatewayStatus(long status) { return status == 502 || status == 503 || status == 504; }

}  // namespace

LineAnswer askServerLine(evolution::TApiVaVovazo& client) {
    LineAnswer answer;
    try {
        const std::optional<std::string> version = client.LerVersaoServidor();
        answer.reached = true;
        if (!version) {
            answer.why = texto::kGetSemJson;
            return answer;
        }
        answer.version = *version;
        answer.line = evolution::VersionOfServer(*version);
        if (answer.line == TVersionOption::Unknown) {
            answer.line = TVersionOption::V1;
            answer.why = texto::kVersaoDoServidor + *version + texto::kNemUmNemOutro;
        }
    } catch (const evolution::TransportError& error) {
        answer.why = error.what();
    } catch (const evolution::ProtocolError& error) {
        answer.reached = !isGatewayStatus(error.status());
        answer.why = texto::kGetRespondeu + error.statusLine();
    } catch (const evolution::ApiError& error) {
        // An answer of another type, or without "version".
        answer.reached = true;
        answer.why = texto::kGetSemVersao + std::string(error.what());
    }
    return answer;
}

ServerLine::ServerLine(std::optional<TVersionOption> fixed, std::function<Clock::time_point()> now,
                       std::function<LineAnswer(evolution::TApiVaVovazo&)> ask)
    : fixed_(fixed), now_(std::move(now)), ask_(std::move(ask)) {}

bool ServerLine::mustAsk() const {
    if (!known_) return true;
    return unreachableSince_ && now_() - *unreachableSince_ >= kOutageBeforeAsking;
}

void ServerLine::unreachable() {
    if (!unreachableSince_) unreachableSince_ = now_();
}

void ServerLine::prepare(evolution::TApiVaVovazo& client) {
    if (fixed_) {
        if (!told_) logServerLine("", *fixed_, "[Evolution] VersionAPI");
        told_ = true;  // the setting cannot change during a run
        client.setVersionAPI(*fixed_);
        return;
    }
    if (mustAsk()) take(ask_(client));
    client.setVersionAPI(inUse());
}

TVersionOption ServerLine::inUse() const { return known_.value_or(TVersionOption::V1); }

void ServerLine::take(const LineAnswer& answer) {
    if (!answer.reached) {
        // Said once an outage: a tick every few seconds would bury the rows.
        if (!unreachableSince_) {
            logServerLine("", inUse(), texto::kServidorNaoAlcancado + answer.why);
        }
        unreachable();
        return;
    }
    known_ = answer.line;
    unreachableSince_.reset();
    logServerLine(answer.version, answer.line, answer.why);
    if (!answer.why.empty())
        logNote("note", QString::fromStdString(answer.why + ": " + texto::kLinhaPadrao));
}

void ServerLine::around(evolution::TApiVaVovazo& client, const std::function<void()>& exchange) {
    prepare(client);
    observed_ = false;
    try {
        exchange();
    } catch (...) {
        observe(std::current_exception());
        throw;
    }
    if (!observed_) observe(nullptr);
}

void ServerLine::observe(const std::exception_ptr& failure) {
    observed_ = true;
    if (!failure) {
        unreachableSince_.reset();
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::TransportError&) {
        unreachable();
    } catch (const evolution::ProtocolError& error) {
        if (isGatewayStatus(error.status())) {
            unreachable();
        } else {
            unreachableSince_.reset();
        }
    } catch (...) {
        unreachableSince_.reset();  // an answer of the server, or the queue's own trouble
    }
}

LineAgain ServerLine::afterShapeRefusal(evolution::TApiVaVovazo& client,
                                        const ShapeRefusal& refusal) {
    if (fixed_) {
        return {false,
                texto::kPareceFalar + std::string(lineLabel(refusal.line)) + texto::kMasVersaoFixa +
                    dialectText(*fixed_) + texto::kMantemALinha + lineLabel(*fixed_) +
                    texto::kMudeVersao + dialectText(refusal.line) + texto::kOuApague,
                true};
    }
    LineAnswer answer = ask_(client);
    std::string why = texto::kPerguntadaDeNovo + shapeRefusalReason(refusal);
    if (!answer.reached || !answer.why.empty()) {
        // The refusal itself is then the better witness of what the server speaks.
        why += texto::kGetNaoDecidiu + answer.why + texto::kFalaALinhaDaRecusa;
        answer.line = refusal.line;
    }
    if (answer.reached) {
        unreachableSince_.reset();
    } else {
        unreachable();
    }
    known_ = answer.line;
    logServerLine(answer.version, answer.line, why);
    client.setVersionAPI(answer.line);
    if (answer.line == refusal.line) return {true, {}};
    return {false, texto::kPerguntadaVersao + answer.version + texto::kContinuaLinha +
                       lineLabel(answer.line) + texto::kRecusaFica};
}

}  // namespace app
