#include "record_report.h"

#include <algorithm>
#include <filesystem>

#include "app/deliveries/delivery_record.h"
#include "app/deliveries/delivery_status.h"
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
    const std::filesystem::path record = folder / app::kDeliveryRecordFile;
    if (!std::filesystem::is_regular_file(record, error)) return std::nullopt;
    return store::utf8Of(record);
}

Report recordReport(const std::string& recordPath, const std::string& codePage,
                    const Period& period, const StatusQuery* statusOf,
                    const std::function<void(std::size_t, std::size_t)>& progress) {
    const std::filesystem::path path = store::pathFromUtf8(recordPath);
    store::Environment env;
    env.registerAlias("Entregas", path.parent_path());
    env.setOemCodePage(codePage);
    app::DeliveryRecord record(env, "Entregas", store::utf8Of(path.filename()));
    std::vector<app::DeliveryRow> rows;
    try {
        rows = record.rows([&](const app::DeliveryRow& row) {
            std::string iso = row.handledAt;
            std::replace(iso.begin(), iso.end(), ' ', 'T');
            return within(period, iso);
        });
    } catch (const store::StoreError& failure) {
        throw LocalFileError("não foi possível ler o registro de entregas " + recordPath + ": " +
                             failure.what());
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
            askServer(row, *statusOf, error);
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
