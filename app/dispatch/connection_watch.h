// Whether the instance is connected, followed as a condition rather than taken as a verdict.
// WhatsApp drops and remakes the session of a paired phone ("connecting", "close") right after
// pairing, after every restart of the server and whenever its socket breaks, and a server
// restarting behind its proxy answers 503 or not at all for a moment; each passes by itself
// within seconds. Meanwhile no row is taken and nobody is asked to click. Only a connection
// that stays down for the limit ends the program, so that support still hears of it.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "repeating_conditions.h"

namespace evolution {
class TApiVaVovazo;
}

namespace app {

enum class ConnectionVerdict {
    Open,     // rows may go
    Waiting,  // not connected for now: no row this time, ask again at the next tick
    End,      // down for the whole limit, or the state request refused for good
};

// Whether the server's word for the connection state is "open", in any letter case: the
// whole word, so "opening" or "not open" are not.
bool stateIsOpen(std::string state);

// How long the instance may stay not connected: `notConnectedForS`, and at most 30 s in
// single-message dispatch, where a person waits for that one message.
std::chrono::seconds notConnectedLimit(int notConnectedForS, bool singleMessage);

// A failed state request that passes by itself (a transport failure, 408, 429, 5xx, an
// unreadable answer): the rules that retry a send or look it up first.
bool failurePasses(const std::exception_ptr& failure);

// The words of a failure that only a change of the settings mends (the CA file, the
// server's certificate or the name it is for); nothing for any other failure.
std::optional<std::string> settingsFault(const std::exception_ptr& failure);

class ConnectionWatch {
public:
    using Clock = RepeatingConditions::Clock;
    explicit ConnectionWatch(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Asks `client` for the connection state and takes in what came back. Never raises.
    ConnectionVerdict check(evolution::TApiVaVovazo& client, std::chrono::seconds limit);
    // What one state request found: the state, or its failure (`failure` set).
    ConnectionVerdict take(const std::string& instance, const std::string& state,
                           const std::exception_ptr& failure, std::chrono::seconds limit);

    // Why the program ends, once a verdict was End.
    const std::string& endReason() const { return endReason_; }
    // What a person is told instead of "not connected", when the end is a fault of the
    // settings; empty otherwise.
    const std::string& advice() const { return advice_; }
    // How the last state request failed; null when it was answered.
    std::exception_ptr lastFailure() const { return lastFailure_; }

private:
    ConnectionVerdict down(const std::string& instance, const LogField& what,
                           std::chrono::seconds limit);

    Clock clock_;
    RepeatingConditions conditions_;
    std::optional<std::chrono::steady_clock::time_point> downSince_;
    std::exception_ptr lastFailure_;
    std::string endReason_;
    std::string advice_;
};

}  // namespace app
