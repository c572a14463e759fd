// The request frame: every exchange with the server goes through perform(),
// which owns all of libcurl. An operation only says what differs:
//
//   Request r;
//   r.method = "POST";
//   r.path = instancePath(settings, "/message/sendText/");  // encoded name
//   r.key = KeyKind::Instance;                               // ChaveApi
//   r.body = writeJson(body);                                // adds the JSON content type
//   std::optional<JsonValue> answer = performJson(settings, r);
//
// perform() throws TransportError when nothing usable came back (or when the
// request is refused before sending: a header value holding CR, LF or NUL, an
// unreadable CA file) and ProtocolError for a status outside 2xx. Each call has
// its own curl handle; nothing outlives the call. Certificates and host names
// are always verified, with TLS 1.2 or newer, over https only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client.h"
#include "json.h"

namespace evolution {

// Appended to a normalised number, it makes the remote JID of a person.
inline constexpr std::string_view kUserJidSuffix = "@s.whatsapp.net";

// Which key goes into the "apikey" header.
enum class KeyKind { None, Global, Instance };

struct Header {
    std::string name;
    std::string value;
};

// A request body too large to hold twice, handed to the server piece by piece.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Exact number of bytes read() will give in total.
    virtual std::uint64_t size() const = 0;
    // Fills up to `capacity` bytes; returns how many, 0 only at the end.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
};

struct Request {
    std::string method = "GET";
    // Appended to EvolutionApiURL; every value in it already percent-encoded.
    std::string path;
    // When set, the whole URL instead of EvolutionApiURL + path.
    std::string absoluteUrl;
    KeyKind key = KeyKind::Instance;
    // JSON bytes, sent with "Content-Type: application/json". Without a body,
    // POST and PUT send zero bytes and no content type.
    std::optional<std::string> body;
    // Instead of `body`, for large media; also sent as application/json.
    BodyStream* stream = nullptr;
    // Further headers; one with the name of a frame header replaces it.
    std::vector<Header> headers;
    // False keeps the body's bytes as they came instead of decoding them to
    // UTF-8 by the declared charset (pictures).
    bool decodeText = true;
    // A smaller limit on the answer's size than the frame's own; 0 keeps that.
    std::size_t maxResponseBytes = 0;
};

struct Response {
    long status = 0;
    std::string statusLine;   // "HTTP/1.1 200 OK"
    std::string contentType;  // as the server declared it
    std::string text;         // UTF-8, or raw bytes when not decoded
};

// Performs the request; a status outside 2xx throws ProtocolError carrying the
// status line and the decoded body.
Response perform(const ClientSettings& settings, const Request& request);
// perform(), then the body parsed as JSON (no value when it is not JSON).
std::optional<JsonValue> performJson(const ClientSettings& settings, const Request& request);
// GET of any URL with no key and no added header, whatever the status; the
// body's bytes are returned as they came. Transport failures still throw.
Response download(const ClientSettings& settings, const std::string& url,
                  std::size_t maxResponseBytes = 0);

// A request without a body, and one whose body is `body` written as JSON.
Request makeRequest(std::string method, std::string path, KeyKind key);
Request jsonRequest(std::string method, std::string path, KeyKind key, const JsonValue& body);

// The first element of the array "message" in the object "response" of an
// error body, as value text; when that element is itself an array (a validation
// error), its elements' texts joined by "; ". Nothing when the body has no such
// non-empty array or texts.
std::optional<std::string> firstServerMessage(const std::string& errorBody);

// Percent-encodes everything but A-Z a-z 0-9 - . _ ~, for a path segment or a
// query value: a plain name stays as it is, "a b/c" becomes "a%20b%2Fc", and a value
// that is just "." or ".." has its dots encoded too.
std::string percentEncode(std::string_view value);
// `prefix` followed by the encoded NomeInstancia.
std::string instancePath(const ClientSettings& settings, std::string_view prefix);

// The bundle the frame trusts when a CA file is set and curl has no system CA
// folder: the system's CA bundle, then the file's certificates. An unreadable
// file throws TransportError.
std::string trustBundle(const std::string& caFile);

// The time the whole exchange may take for a body of `bodyBytes` bytes.
long totalTimeoutMs(const TimeoutSettings& timeouts, std::uint64_t bodyBytes);

}  // namespace evolution
