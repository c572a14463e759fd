// The failure kinds of the client. Every exchange and every answer reading ends
// in one of these, all derived from ApiError, so an operation that must turn
// "any failure" into false or into a text catches ApiError alone:
//
//   try { ... } catch (const evolution::ApiError& e) { ErrorMsg = e.what(); }
//
// TransportError  nothing usable came back: resolve, connect, TLS, broken or
//                 timed-out transfer, or a request refused before sending;
//                 delivery() says whether the request can have reached the server.
// ProtocolError   the server answered outside 2xx; what() is the status line,
//                 errorBody() the decoded body.
// TypeError       a JSON value of another kind than the operation needs.
// LookupError     a required member is absent; member() names it.
// FileError       a local file exists but cannot be read.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace evolution {

class ApiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a request that failed in transport can have reached the server: a send
// that never left may simply be repeated, one that may have arrived must not be
// repeated blindly (the message may be out).
enum class Delivery {
    NotSent,  // refused before sending, or no connection was ever made
    Unknown,  // some of it left: the server may have acted on it
};

// What kind of transport failure it was, for the words a person reads and for whether
// waiting can help: a CA file or a certificate that does not fit is a fault of the
// settings, the same at every try; a server that does not answer may answer later.
enum class TransportFault {
    Other,             // a broken or refused transfer of no kind below
    CaFile,            // the CA file named in the settings holds no certificate
    CaFileUnreadable,  // the CA file cannot be read now (missing, or its drive gone a while)
    UntrustedServer,   // the server's certificate is not from a trusted authority (the wrong CA)
    HostName,          // the certificate is not for the address the settings give
    Expired,           // the server's certificate is out of its validity
    NoAnswer,          // nothing listens there, or the server did not answer in time
    UnknownHost,       // the server's name is not found
    Refused,           // refused before sending: a setting the request cannot carry
};

// The faults that no retry can mend: the settings (or the server's certificate) must change.
inline bool isSettingsFault(TransportFault fault) {
    return fault == TransportFault::CaFile || fault == TransportFault::UntrustedServer ||
           fault == TransportFault::HostName || fault == TransportFault::Expired;
}

class TransportError : public ApiError {
public:
    explicit TransportError(const std::string& what, Delivery delivery = Delivery::Unknown,
                            TransportFault fault = TransportFault::Other, std::string detail = {})
        : ApiError(what), delivery_(delivery), fault_(fault), detail_(std::move(detail)) {}
    Delivery delivery() const { return delivery_; }
    TransportFault fault() const { return fault_; }
    // The HTTP library's own text, for the log; what() is the failure in words.
    const std::string& detail() const { return detail_; }

private:
    Delivery delivery_;
    TransportFault fault_;
    std::string detail_;
};

class ProtocolError : public ApiError {
public:
    ProtocolError(long status, const std::string& statusLine, std::string errorBody)
        : ApiError(statusLine), status_(status), errorBody_(std::move(errorBody)) {}
    long status() const { return status_; }
    std::string statusLine() const { return what(); }
    const std::string& errorBody() const { return errorBody_; }

private:
    long status_;
    std::string errorBody_;
};

class TypeError : public ApiError {
public:
    using ApiError::ApiError;
};

class LookupError : public ApiError {
public:
    explicit LookupError(std::string member)
        : ApiError("Membro \"" + member + "\" ausente na resposta do servidor"),
          member_(std::move(member)) {}
    const std::string& member() const { return member_; }

private:
    std::string member_;
};

class FileError : public ApiError {
public:
    using ApiError::ApiError;
};

}  // namespace evolution
