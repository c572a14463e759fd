// The whole run of the program, from the words of its command line to its
// exit code, writing the document to `out` and reports to `err`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Needs a QCoreApplication on this thread (worker events arrive through it).
int runProgram(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace cli
