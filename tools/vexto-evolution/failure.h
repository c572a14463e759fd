// How a failed command ends: one line on stderr naming the kind of failure,
// and an exit code that a script can tell apart.
#pragma once

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>

#include "secrets.h"

namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitTransport = 2,
    kExitProtocol = 3,  // the server's error body follows the line
    kExitType = 4,
    kExitLookup = 5,
    kExitNoEvent = 6,    // a worker operation delivered nothing in time
    kExitLocalFile = 7,  // a local file could not be read or written
    kExitOther = 8,
};

// A worker operation ended without raising its event (its failures are silent).
class NoEventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file (--ini) refused by the program's own rules: exit code 1, in the
// program's words.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of this program's own (say, the picture asked for) could not be written.
class LocalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the report of `failure` to `err` and returns its exit code.
int reportFailure(const std::exception_ptr& failure, std::ostream& err, const Redactor& redact);

}  // namespace cli
