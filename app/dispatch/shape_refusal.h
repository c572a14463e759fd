// A validation refusal of a request whose body follows the other API version's request
// schema (a 1.x body sent to a 2.x server, or the other way round). It is not a refusal of
// the message: it says the program speaks the wrong API version, as when the server was
// upgraded or rolled back under a running program. The validation comes before anything
// else, so the server did nothing with such a request and it may be sent again.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "api/client.h"

namespace app {

struct ShapeRefusal {
    evolution::TVersionOption line = evolution::TVersionOption::V1;  // the server's API version
    std::string member;  // the member it requires, as its validator named it
};

// What a refusal of a request sent in the request schema of `spoken` shows: a 400 whose
// body is the validator's nested list naming a top-level member that only the other API
// version requires. Nothing for every other failure: a number not on WhatsApp, a member of
// the schema in use, a member nested inside an object, another validation.
std::optional<ShapeRefusal> shapeRefusal(long status, const std::string& errorBody,
                                         evolution::TVersionOption spoken);
std::optional<ShapeRefusal> shapeRefusal(const std::exception_ptr& failure,
                                         evolution::TVersionOption spoken);

// "1.x" or "2.x", as support names the API versions.
const char* lineLabel(evolution::TVersionOption line);
// The API version that is not `line` (1.x for Unknown).
evolution::TVersionOption otherLine(evolution::TVersionOption line);
// For the log: what the refusal said, told as the reason for asking the API version again.
std::string shapeRefusalReason(const ShapeRefusal& refusal);

}  // namespace app
