#include "deliveries_source.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/deliveries/record_file.h"
#include "app/deliveries/record_reader.h"
#include "app/deliveries/resend.h"
#include "app/dispatch/pending_rows.h"
#include "store/path_text.h"
#include "store/table.h"

namespace app {
namespace {

constexpr char kQueueFile[] = "DOCENV.dbf";

std::string stampOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return "-";
    const auto time = std::filesystem::last_write_time(file, error);
    return std::to_string(size) + ':' + std::to_string(time.time_since_epoch().count());
}

RecordReader readerOf(const store::Environment& env, const std::string& alias) {
    return RecordReader(env.folderOf(alias), env.oemCodePage());
}

}  // namespace

DeliveriesSource deliveriesSourceOf(const store::Environment& env, const std::string& alias,
                                    std::shared_ptr<const ResendLinks> links) {
    DeliveriesSource source;
    // A reader: it never creates, sets aside or mends the record.
    source.readRecord = [&env, alias, links] {
        RecordView view = readerOf(env, alias).read();
        if (view.shape == RecordShape::Foreign || view.shape == RecordShape::Unreadable)
            throw std::runtime_error(view.why);
        if (links) {
            for (DeliveryRow& row : view.rows) links->overlay(row);
        }
        return std::move(view.rows);
    };
    source.readQueue = [&env, alias] {
        store::Table queue(env, alias, kQueueFile);
        return readPendingRows(queue);
    };
    source.changeStamp = [&env, alias] {
        const std::filesystem::path folder = env.folderOf(alias);
        return stampOf(folder / kDeliveryRecordFile) + '/' + stampOf(folder / kOldRecordFile);
    };
    source.queueStamp = [&env, alias] {
        return stampOf(env.folderOf(alias) / store::pathFromUtf8(kQueueFile));
    };
    return source;
}

}  // namespace app
