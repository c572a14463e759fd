// What the log says went out: every handled row in the log (one file, or a
// folder with the log and its rotated files), in a period, with the status of
// each sent message as the server tells it now.
#pragma once

#include <QDateTime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace cli {

// --desde / --ate: "YYYY-MM-DD" (a whole day) or "YYYY-MM-DDTHH:MM[:SS]", local time.
struct Period {
    std::optional<QDateTime> from;   // inclusive
    std::optional<QDateTime> until;  // exclusive
};
Period periodOf(const std::string& desde, const std::string& ate);
// True when `time` (ISO 8601, local unless it says otherwise) falls in the period; a time
// that cannot be read falls only in the period without bounds.
bool within(const Period& period, const std::string& time);

struct LoggedRow {
    std::string time;  // as logged
    std::string record;
    std::string kind;
    std::string number;  // as sent
    std::string id;      // empty when the send failed
    std::string error;   // empty when it went out
    std::string document;
};

// The log files behind `fileOrFolder`, the oldest first; LocalFileError when none.
std::vector<std::string> logFilesAt(const std::string& fileOrFolder);
// The handled rows of those files within the period, in the order they were logged.
std::vector<LoggedRow> loggedRows(const std::vector<std::string>& files, const Period& period);

// Asks `statusOf(id, number)` for each sent row; `progress(done, total)` after each.
using StatusQuery = std::function<std::string(const std::string& id, const std::string& number)>;
Report deliveriesReport(const std::vector<LoggedRow>& rows, const StatusQuery& statusOf,
                        const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace cli
