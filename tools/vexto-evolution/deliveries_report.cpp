/*
 * Turns log files into a table of rows, with a fresh status for each row that carries an id. The
 * work goes in one direction: periodOf makes a half-open period from the two bound texts,
 * logFilesAt resolves the place to read, loggedRows filters the parsed lines, and deliveriesReport
 * puts its question for each id. The steps share no state; each hands its result to the next, so
 * the row order of the files is also the row order of the report.
 */
#include "deliveries_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/log/log_file.h"
#include "app/log/log_line.h"
#include "command_line.h"
#include "errors.h"
#include "failure.h"

namespace cli {

using evolution::JsonValue;

namespace {

// A period bound; a bare date stands for the start of that day.
struct Bound {
    QDateTime moment;
    // Read by periodOf for the upper bound alone: true adds a day, false a second.
    bool wholeDay = false;
};

std::optional<Bound> boundOf(const std::string& text) {
    // Trimmed before the replacement, or an outer space would become a "T" too: " 2026-03-05 14:30
    // " turns into "2026-03-05T14:30".
    const QString given =
        QString::fromStdString(text).trimmed().replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDate day = QDate::fromString(given, Qt::ISODate);
    // startOfDay gives the first moment that exists on that day, even where a clock change skips
    // midnight.
    if (day.isValid()) return Bound{day.startOfDay(), true};
    for (const char* format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        const QDateTime moment = QDateTime::fromString(given, QLatin1String(format));
        if (moment.isValid()) return Bound{moment, false};
    }
    return std::nullopt;
}

// `option` comes without its dashes; the message adds them.
Bound requiredBound(const std::string& text, const char* option) {
    const std::optional<Bound> bound = boundOf(text);
    if (!bound) {
        throw UsageError(std::string("--") + option +
                         " leva AAAA-MM-DD ou AAAA-MM-DDTHH:MM[:SS], e não \"" + text + "\"");
    }
    return *bound;
}

// A key the event lacks reads as empty text, so a row logged without "id" counts as not sent
// further on.
std::string field(const app::LogEvent& event, const char* key) {
    return event.value(key).value_or("");
}

}  // namespace

bool within(const Period& period, const std::string& time) {
    const QDateTime when = QDateTime::fromString(QString::fromStdString(time), Qt::ISODateWithMs);
    if (!when.isValid()) return !period.from && !period.until;
    if (period.from && when < *period.from) return false;
    // The upper bound itself is out: with `until` at 2026-03-06T00:00, 23:59:59.999 of the 5th
    // passes and 00:00:00 of the 6th does not.
    if (period.until && when >= *period.until) return false;
    return true;
}

Period periodOf(const std::string& desde, const std::string& ate) {
    Period period;
    if (!desde.empty()) period.from = requiredBound(desde, "desde").moment;
    if (!ate.empty()) {
        // `until` is exclusive, so the bound is pushed past what it must include. A moment of
        // 14:30:00 becomes 14:30:01, which keeps a row logged at 14:30:00.500; addDays moves the
        // calendar date, which holds on days of 23 or 25 hours.
        const Bound bound = requiredBound(ate, "ate");
        // "--ate 2026-03-05" includes the whole of that day.
        period.until = bound.wholeDay ? bound.moment.addDays(1) : bound.moment.addSecs(1);
    }
    return period;
}

std::vector<std::string> logFilesAt(const std::string& fileOrFolder) {
    std::error_code error;
    std::string path = fileOrFolder;
    // With the error code, a path that cannot be examined does not throw here; it is taken as a
    // file name.
    if (std::filesystem::is_directory(path, error)) {
        path = (std::filesystem::path(path) / app::kLogFileName).string();
    }
    std::vector<std::string> files = app::logFilesOldestFirst(path);
    if (files.empty()) throw LocalFileError("nenhum arquivo de log em " + path);
    return files;
}

std::vector<LoggedRow> loggedRows(const std::vector<std::string>& files, const Period& period) {
    std::vector<LoggedRow> rows;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw LocalFileError("não foi possível ler o arquivo de log " + file);
        for (std::string line; std::getline(in, line);) {
            const std::optional<app::ParsedLogLine> parsed = app::parseLogLine(line);
            // Lines that do not parse and events of other kinds are passed over without an error.
            // This event.kind is the type of the log event; the "kind" field read below belongs to
            // the row.
            if (!parsed || parsed->event.kind != "row" || !within(period, parsed->time)) continue;
            const app::LogEvent& e = parsed->event;
            // Filled by position in the order of LoggedRow's members; all are strings, so the
            // compiler would not notice two swapped.
            rows.push_back({parsed->time, field(e, "record"), field(e, "kind"), field(e, "number"),
                            field(e, "id"), field(e, "error"), field(e, "document")});
        }
    }
    return rows;
}

Report deliveriesReport(const std::vector<LoggedRow>& rows, const StatusQuery& statusOf,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
    // Counts by the same test that guards the question below, so `done` ends equal to `total`:
    // five rows, two without an id, end at 3 of 3.
    const std::size_t total = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const LoggedRow& r) { return !r.id.empty(); }));
    std::size_t done = 0;
    Report report{{"time", "record", "kind", "number", "id", "status", "error", "document"}, {}};
    for (const LoggedRow& row : rows) {
        std::string status;
        std::string error = row.error;
        if (!row.id.empty()) {
            try {
                status = statusOf(row.id, row.number);
            } catch (const evolution::TransportError&) {
                throw;  // the server is out of reach: every other question would fail too
            } catch (const std::exception& failure) {
                // One refused question costs only its own row: status stays empty, this text
                // replaces the logged error, and the loop and its progress go on.
                error = std::string("status: ") + failure.what();
            }
            progress(++done, total);
        }
        report.rows.push_back({JsonValue::string(row.time), JsonValue::string(row.record),
                               JsonValue::string(row.kind), JsonValue::string(row.number),
                               JsonValue::string(row.id), JsonValue::string(status),
                               JsonValue::string(error), JsonValue::string(row.document)});
    }
    return report;
}

}  // namespace cli
