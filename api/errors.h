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

class TransportError : public ApiError {
public:
    explicit TransportError(const std::string& what, Delivery delivery = Delivery::Unknown)
        : ApiError(what), delivery_(delivery) {}
    Delivery delivery() const { return delivery_; }

private:
    Delivery delivery_;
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
