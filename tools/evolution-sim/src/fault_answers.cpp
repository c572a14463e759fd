/*
 * Writes the broken answer for a fault that has fired. write_fault picks by kind: status, notjson
 * and wrongtype set their whole body at once, while huge and close install a provider that httplib
 * calls later, during sending. Apart from the status kind, the answers carry the route's success
 * status, so only the body gives the failure away. A delay writes nothing, because serve() does
 * the waiting.
 */
#include <algorithm>
#include <string>

#include "simulator_impl.h"

namespace evolution_sim {

namespace {

// The most that is built in memory at a time, so a 2 GiB answer does not need 2 GiB.
constexpr size_t kChunk = 64 * 1024;

// {"data":"xxxx...x"} of exactly `size` bytes, produced piece by piece.
void huge_answer(size_t size, int status, httplib::Response& res) {
    static constexpr std::string_view kHead = "{\"data\":\"";
    static constexpr std::string_view kTail = "\"}";
    res.status = status;
    // The provider runs after this function has returned, so it holds its own copy of size, and
    // the head and tail are static.
    res.set_content_provider(size, "application/json",
                             [size](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // May send less than the length asked for; httplib then calls
                                 // again with a later offset.
                                 const size_t end = offset + std::min(length, kChunk);
                                 std::string chunk(end - offset, 'x');
                                 // Head and tail are placed by their position in the whole body,
                                 // so a piece boundary may fall inside them. The head takes 9
                                 // bytes and the tail 2, so a size of 16, the least parse_fault
                                 // allows, leaves five 'x' between them.
                                 for (size_t p = offset; p < std::min(end, kHead.size()); ++p) {
                                     chunk[p - offset] = kHead[p];
                                 }
                                 const size_t tail_from = size - kTail.size();
                                 for (size_t p = std::max(offset, tail_from); p < end; ++p) {
                                     chunk[p - offset] = kTail[p - tail_from];
                                 }
                                 return sink.write(chunk.data(), chunk.size());
                             });
}

// Promises a whole answer, sends its first part, then gives up: the connection closes with
// the body cut short.
void cut_answer(int status, httplib::Response& res) {
    static constexpr std::string_view kPart =
        "{\"key\":{\"remoteJid\":\"5511987654321@s.whatsapp.net\",\"fromMe\":true,\"id\":\"3EB0";
    res.status = status;
    // The announced length of 4096 is much more than kPart holds, and returning false makes
    // httplib stop there.
    res.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write(kPart.data(), kPart.size());
        return false;
    });
}

}  // namespace

void write_fault(const Fault& fault, int success_status, Shape shape, httplib::Response& res) {
    switch (fault.kind) {
        case FaultKind::status: {
            res.status = fault.status;
            // A 401 carries its message as plain text, as in the simulator's own refusals; other
            // statuses carry a list with the reason phrase.
            const Json message = fault.status == 401 ? Json("Unauthorized")
                                                     : Json::array({reason_phrase(fault.status)});
            res.set_content(fault.body ? *fault.body : error_body(fault.status, message).dump(),
                            fault.content_type);
            return;
        }
        case FaultKind::notjson:
            res.status = success_status;
            res.set_content("<html>not json</html>", "text/html");
            return;
        case FaultKind::wrongtype:
            res.status = success_status;
            // The body is valid JSON of the wrong top-level type: a route that answers with an
            // object sends a list, and other routes send an object.
            res.set_content(shape == Shape::object ? "[]" : "{}", "application/json");
            return;
        case FaultKind::huge:
            huge_answer(fault.size_bytes, success_status, res);
            return;
        case FaultKind::close:
            cut_answer(success_status, res);
            return;
        case FaultKind::delay:
            return;
    }
}

}  // namespace evolution_sim
