// A refused message told to the person at the desk: which row (record and number) or which
// test send, what happened and what to do, in Portuguese. The log keeps the server's own
// text for support; this is what a box shows.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace app {

// What a box shows of a refused row: its words, the failure's own text being in the log.
class RefusalInWords : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who was refused: a queue row (with its record) or a test send (without), and the
// document sent, if any.
struct Addressee {
    std::string number;
    std::optional<std::uint32_t> record;
    std::string document;
};

std::string refusalInWords(const std::exception_ptr& failure, const Addressee& to);
// A refusal the other rows do not meet (a firewall refusing documents): this row alone,
// with the status, and that the others go out.
std::string rowRefusedAloneInWords(const std::exception_ptr& failure, const Addressee& to);
// A document that is not there, or not a file, refused before any request.
std::string missingDocumentInWords(const Addressee& to);

// A row whose number has no digit, refused before any request.
std::string noNumberInWords(const Addressee& to);
// A test send whose Contato holds no digit, refused before any request: nothing typed, or
// text with no telephone number in it ("abc", "(--)").
std::string contactWithoutDigitsInWords(const std::string& contact);

// Replaces every "{name}" in `text` by `value`.
std::string fillIn(std::string text, const std::string& name, const std::string& value);

}  // namespace app
