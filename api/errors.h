// The failure kinds of the client. Every exchange and every answer reading ends
// in one of these, all derived from ApiError, so an operation that must turn
// "any failure" into false or into a text catches ApiError alone:
//
//   try { ... } catch (const evolution::ApiError& e) { ErrorMsg = e.what(); }
//
// TransportError  nothing usable came back: resolve, connect, TLS, broken or
//                 timed-out transfer, or a request refused before sending.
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

class TransportError : public ApiError {
public:
    using ApiError::ApiError;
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
