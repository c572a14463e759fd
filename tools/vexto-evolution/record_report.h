// The record of handled rows beside a queue (VXENTREG.dbf), as support lists it: read
// without the server, and with --atualizar the messages still open asked about once.
#pragma once

#include <optional>
#include <string>

#include "deliveries_report.h"
#include "report.h"

namespace cli {

// The record beside `logOrFolder` (the program's folder, or its log file in it), if there
// is one.
std::optional<std::string> recordBeside(const std::string& logOrFolder);

// Rows handled in the period, oldest first. With `statusOf`, each sent message not yet read
// or played is asked about on `instance` and shown further along when the server says so (the
// record itself is the program's to write: nothing is changed in it); a message another
// instance sent is not asked about there, and its row says so.
Report recordReport(const std::string& recordPath, const std::string& codePage,
                    const Period& period, const StatusQuery* statusOf,
                    const std::function<void(std::size_t, std::size_t)>& progress,
                    const std::string& instance = {});

}  // namespace cli
