// A request the server refused at validation because its body is in the other server
// line's shapes (a 1.x body sent to a 2.x server, or the other way round). It is not a
// refusal of the message: it says the program speaks the wrong line, as after the server
// was upgraded or rolled back under a running program. The validation happens before
// anything else, so the server did nothing with such a request and it may be sent again.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "api/client.h"

namespace app {

struct ShapeRefusal {
    evolution::TVersionOption line = evolution::TVersionOption::V1;  // what the server speaks
    std::string member;  // the member it requires, as its validator named it
};

// What a refusal of a request sent in the shapes of `spoken` shows: a 400 whose body is
// the validator's nested list naming a top-level member that only the other line
// requires. Nothing for every other failure: a number not on WhatsApp, a member of the
// spoken line's own shapes, a member nested inside an object, another validation.
std::optional<ShapeRefusal> shapeRefusal(long status, const std::string& errorBody,
                                         evolution::TVersionOption spoken);
std::optional<ShapeRefusal> shapeRefusal(const std::exception_ptr& failure,
                                         evolution::TVersionOption spoken);

// "1.x" or "2.x", as support calls the lines.
const char* lineLabel(evolution::TVersionOption line);
// The line that is not `line` (the 1.x line for Unknown).
evolution::TVersionOption otherLine(evolution::TVersionOption line);
// For the log: what the refusal said, told as the reason for asking the line again.
std::string shapeRefusalReason(const ShapeRefusal& refusal);

}  // namespace app
