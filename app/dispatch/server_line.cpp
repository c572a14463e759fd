#include "server_line.h"

#include <QString>
#include <utility>

#include "api/errors.h"
#include "app/log/log.h"
#include "app/log/log_events.h"

namespace app {
namespace {

using evolution::TVersionOption;

// A proxy in front of a server that is down or restarting answers for it.
bool isGatewayStatus(long status) { return status == 502 || status == 503 || status == 504; }

// What the program does when the server's answer does not place its API version.
constexpr char kFallback[] = "the 1.x shapes are sent ([Evolution] VersionAPI can name the line)";

}  // namespace

LineAnswer askServerLine(evolution::TApiVaVovazo& client) {
    LineAnswer answer;
    try {
        const std::optional<std::string> version = client.LerVersaoServidor();
        answer.reached = true;
        if (!version) {
            answer.why = "the server's answer to GET / is not JSON";
            return answer;
        }
        answer.version = *version;
        answer.line = evolution::VersionOfServer(*version);
        if (answer.line == TVersionOption::Unknown) {
            answer.line = TVersionOption::V1;
            answer.why = "server version \"" + *version + "\" is neither 1.x nor 2.x";
        }
    } catch (const evolution::TransportError& error) {
        answer.why = error.what();
    } catch (const evolution::ProtocolError& error) {
        answer.reached = !isGatewayStatus(error.status());
        answer.why = "GET / answered " + error.statusLine();
    } catch (const evolution::ApiError& error) {
        // An answer of another type, or without "version".
        answer.reached = true;
        answer.why = "the server's answer to GET / has no version: " + std::string(error.what());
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
            logServerLine("", inUse(),
                          "not reached, asked again before the next request: " + answer.why);
        }
        unreachable();
        return;
    }
    known_ = answer.line;
    unreachableSince_.reset();
    logServerLine(answer.version, answer.line, answer.why);
    if (!answer.why.empty()) logNote("note", QString::fromStdString(answer.why + ": " + kFallback));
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
                std::string("the server appears to speak the ") + lineLabel(refusal.line) +
                    " line, but [Evolution] VersionAPI=" + dialectText(*fixed_) + " keeps the " +
                    lineLabel(*fixed_) + " shapes: set VersionAPI=" + dialectText(refusal.line) +
                    ", or remove it to follow the server",
                true};
    }
    LineAnswer answer = ask_(client);
    std::string why = "asked again: " + shapeRefusalReason(refusal);
    if (!answer.reached || !answer.why.empty()) {
        // The refusal itself is then the better witness of what the server speaks.
        why += "; GET / did not place the line (" + answer.why + "), so the refusal's is spoken";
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
    return {false, "the server's line was asked again (version " + answer.version + ") and is " +
                       lineLabel(answer.line) + " as before: the refusal stands"};
}

}  // namespace app
