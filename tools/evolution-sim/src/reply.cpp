/*
 * Turns a status and a JSON value into a Reply. The error helpers build on each other: error_list
 * makes an array of texts, error_reply wraps it in the error body, and json_reply serializes the
 * result. One status goes through all of them, so the number in the body and the one on the Reply
 * agree.
 */
#include "reply.h"

namespace evolution_sim {

namespace {

struct Reason {
    int status;
    const char* text;
};

constexpr Reason kReasons[] = {
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {413, "Payload Too Large"},
    {422, "Unprocessable Entity"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
};

}  // namespace

const char* reason_phrase(int status) {
    for (const auto& r : kReasons) {
        if (r.status == status) return r.text;
    }
    // Statuses outside the table fall back by range: 505 gives "Internal Server Error", 418 gives
    // "Bad Request".
    return status >= 500 ? "Internal Server Error" : "Bad Request";
}

Reply json_reply(int status, const Json& value) {
    // Bodies the client sends may hold bytes that are not UTF-8; echo them replaced, not fail.
    return Reply{status, value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

Json error_body(int status, Json message) {
    return Json{{"status", status},
                {"error", reason_phrase(status)},
                {"response", Json{{"message", std::move(message)}}}};
}

Reply error_reply(int status, Json message) {
    return json_reply(status, error_body(status, std::move(message)));
}

Reply error_list(int status, std::initializer_list<std::string> texts) {
    Json list = Json::array();
    for (const auto& t : texts) list.push_back(t);
    return error_reply(status, std::move(list));
}

}  // namespace evolution_sim
