// What a failed send means for its row: try again later, ask the server first whether the
// message went out after all, or give up at once. The rules are a table
// (retry_rules.cpp), also shown in the README.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "api/client.h"

namespace app {

enum class Remedy {
    Retry,         // nothing went out: send again after a pause
    LookUpFirst,   // it may have gone out: ask the server before sending again
    Final,         // a refusal that will not pass: "E" at once, document kept
    AskLineAgain,  // refused in the other server line's shapes: ask the server's line and
                   // send again at once in its shapes (final when that is refused too)
    Desk,          // a refusal every row would meet alike (the key, the instance): the row
                   // stays pending and the desk holds the queue (desk_condition.h)
};

// The failure kinds the client reports, as far as the rules tell them apart.
enum class FailureKind {
    NotSent,          // transport: no connection made, or refused before sending
    MaybeDelivered,   // transport: the request (or part of it) left; no answer
    HttpStatus,       // the server answered outside 2xx
    MalformedAnswer,  // a 2xx answer without a readable message id
    UnreadableFile,   // the document exists but cannot be read now
    Other,            // anything the client does not name
};

struct Verdict {
    Remedy remedy = Remedy::Final;
    std::string why;  // for the log
};

// The rule for one failure: the kind, and for HttpStatus the status and the server's body;
// `spoken`, the line whose shapes the request was sent in (unknown: no line is told apart).
Verdict classify(FailureKind kind, long status = 0, const std::string& errorBody = {},
                 std::optional<evolution::TVersionOption> spoken = {});
// The rule for what a send threw.
Verdict classify(const std::exception_ptr& failure,
                 std::optional<evolution::TVersionOption> spoken = {});

const char* remedyName(Remedy remedy);

}  // namespace app
