// One run of one command: the component, what it was configured with, and the
// JSON document the command prints: the operation's result, its out-parameter
// text and the payload of the event it raised, if any.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client.h"
#include "connection.h"
#include "json.h"
#include "records_json.h"

namespace cli {

class Session {
public:
    // Listens to every event of `client`.
    Session(evolution::TApiVaVovazo& client, RunSettings run);
    // Stops listening: the component may outlive the session.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    evolution::TApiVaVovazo& client() { return client_; }
    const RunSettings& run() const { return run_; }
    Keys keys() const { return run_.showKeys ? Keys::Shown : Keys::Hidden; }

    // Adds a member to the document, after those added before; a name set again keeps its
    // place and takes the new value, so the document never names a member twice.
    void set(std::string name, evolution::JsonValue value);
    // The document holds "event" even when none was raised (as null).
    void expectEvent() { eventExpected_ = true; }
    // Waits for the event of the worker operation just started; NoEventError
    // when it does not come.
    void awaitEvent();
    bool eventRaised() const { return event_.has_value(); }
    // The text of the QR-code event, once it came.
    const std::string& qrCode() const { return qrCode_; }

    // The document: the members set, then "event" when one was raised or expected.
    evolution::JsonValue document() const;
    // A table printed on stdout instead of the document (--tabela).
    void setTable(std::string text) { table_ = std::move(text); }
    const std::optional<std::string>& table() const { return table_; }
    // Text for stderr once the document is out (a drawing, a remark).
    void setAfterword(std::string text) { afterword_ = std::move(text); }
    const std::string& afterword() const { return afterword_; }

private:
    void listen();

    evolution::TApiVaVovazo& client_;
    RunSettings run_;
    std::vector<evolution::JsonValue::Member> members_;
    std::optional<evolution::JsonValue> event_;
    bool eventExpected_ = false;
    std::string qrCode_;
    std::string afterword_;
    std::optional<std::string> table_;
};

}  // namespace cli
