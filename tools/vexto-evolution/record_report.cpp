#include "record_report.h"

#include <algorithm>
#include <filesystem>

#include "app/deliveries/delivery_status.h"
#include "app/deliveries/record_reader.h"
#include "errors.h"
#include "failure.h"
#include "store/path_text.h"

namespace cli {

using evolution::JsonValue;

namespace {

bool stillOpen(const app::DeliveryRow& row) {
    const app::StatusWord* s = app::statusWord(row.status);
    return !row.refused() && !(s && s->lastStep);
}

// Asks about `row` and moves it forward as the program would; a refusal goes in `error`.
void askServer(app::DeliveryRow& row, const StatusQuery& statusOf, std::string& error) {
    try {
        const std::string now = statusOf(row.messageId, row.sent);
        if (!app::movesForward(row.status, now)) return;
        row.status = now;
        if (!(row.words == app::kNotDeliveredWords && !app::delivered(now))) {
            row.words = app::statusWord(now)->words;
        }
    } catch (const evolution::TransportError&) {
        throw;  // the server is out of reach: every other question would fail too
    } catch (const std::exception& failure) {
        error = std::string("status: ") + failure.what();
    }
}

}  // namespace

std::optional<std::string> recordBeside(const std::string& logOrFolder) {
    std::error_code error;
    std::filesystem::path folder = store::pathFromUtf8(logOrFolder);
    if (!std::filesystem::is_directory(folder, error)) folder = folder.parent_path();
    // Read-only: the record's own file, or before the program's first write under that name
    // the record kept under the old one.
    const app::RecordView view = app::RecordReader(folder, "CP850").read();
    if (view.shape == app::RecordShape::Absent) return std::nullopt;
    return store::utf8Of(view.path);
}

Report recordReport(const std::string& recordPath, const std::string& codePage,
                    const Period& period, const StatusQuery* statusOf,
                    const std::function<void(std::size_t, std::size_t)>& progress,
                    const std::string& instance) {
    const std::filesystem::path path = store::pathFromUtf8(recordPath);
    app::RecordView view;
    try {
        view = app::RecordReader(path.parent_path(), codePage).read();
    } catch (const std::exception& failure) {
        throw LocalFileError("não foi possível ler o registro de entregas " + recordPath + ": " +
                             failure.what());
    }
    if (view.shape != app::RecordShape::Record) {
        throw LocalFileError("não foi possível ler o registro de entregas " + recordPath + ": " +
                             (view.why.empty() ? std::string("o arquivo não existe") : view.why));
    }
    std::vector<app::DeliveryRow> rows;
    for (app::DeliveryRow& row : view.rows) {
        std::string iso = row.handledAt;
        std::replace(iso.begin(), iso.end(), ' ', 'T');
        if (within(period, iso)) rows.push_back(std::move(row));
    }
    const std::size_t total =
        statusOf ? static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), stillOpen)) : 0;
    std::size_t done = 0;
    Report report{{"time", "record", "kind", "number", "id", "status", "situation", "changed",
                   "reason", "content", "error"},
                  {}};
    for (app::DeliveryRow& row : rows) {
        std::string error;
        if (statusOf && stillOpen(row)) {
            // Its receipts are that instance's: asked elsewhere, the server knows nothing.
            if (!row.instance.empty() && !instance.empty() && row.instance != instance) {
                error = "sent by instance " + row.instance + ": asked only there";
            } else {
                askServer(row, *statusOf, error);
            }
            progress(++done, total);
        }
        report.rows.push_back({JsonValue::string(row.handledAt),
                               JsonValue::integer(row.docenvRecord),
                               JsonValue::string(row.document ? "document" : "text"),
                               JsonValue::string(row.sent), JsonValue::string(row.messageId),
                               JsonValue::string(row.status), JsonValue::string(row.words),
                               JsonValue::string(row.changedAt), JsonValue::string(row.reason),
                               JsonValue::string(row.content), JsonValue::string(error)});
    }
    return report;
}

}  // namespace cli
