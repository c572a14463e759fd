#include "deliveries_source.h"

#include <QDateTime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/deliveries/kept_documents.h"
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
        return stampOf(folder / kDeliveryRecordFile) + '/' + stampOf(folder / kOldRecordFile) +
               '/' + stampOf(folder / store::pathFromUtf8(kQueueFile));
    };
    return source;
}

ResendAction resendInto(const store::Environment& env, const std::string& alias,
                        std::shared_ptr<ResendLinks> links) {
    return [&env, alias, links](const DeliveryRow& row, bool anotherCopy) {
        store::Table queue(env, alias, kQueueFile);
        const std::shared_ptr<KeptDocuments> kept = keptDocuments();
        const ResendPlaces places{
            queue,
            // Read again now: another click or another desk may have resent it meanwhile.
            [&env, alias, links](std::uint32_t recNo) -> std::optional<DeliveryRow> {
                std::vector<DeliveryRow> rows =
                    readerOf(env, alias).rows([recNo](const DeliveryRow& r) {
                        return r.recNo == recNo;
                    });
                if (rows.empty()) return std::nullopt;
                links->overlay(rows.front());
                return rows.front();
            },
            [links](const DeliveryRow& original, std::uint32_t copy) {
                links->resent(original, copy, recordTime(QDateTime::currentSecsSinceEpoch()));
            },
            kept.get()};
        return resendRow(places, row, anotherCopy);
    };
}

}  // namespace app
