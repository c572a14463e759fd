#include "record_reader.h"

#include <QDateTime>
#include <algorithm>

#include "store/codepage.h"
#include "store/field_text.h"
#include "store/path_text.h"

namespace app {
namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

std::uint32_t number(const std::string& text) {
    try {
        return text.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(text));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

std::string recordTime(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds)
        .toString(QLatin1String(kTimeFormat))
        .toStdString();
}

std::int64_t recordSeconds(const std::string& time) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(time), QLatin1String(kTimeFormat));
    return when.isValid() ? when.toSecsSinceEpoch() : 0;
}

namespace {

// A field's stored text without its padding. The record's fields are all C and N, read here
// straight from the row's bytes (a record of 100 000 lines is read whole for the window);
// any other type as the store reads it.
std::string storedText(const store::TableLayout& layout, const store::FieldDef& f,
                       std::span<const std::uint8_t> bytes) {
    if (f.type != 'C' && f.type != 'N') return store::rawFieldText(layout, f, bytes);
    const char* begin = reinterpret_cast<const char*>(bytes.data()) + f.offset;
    const char* end = begin + f.length;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\0')) --end;
    if (f.type == 'N')
        while (begin < end && *begin == ' ') ++begin;
    return std::string(begin, end);
}

// The record's fields found once per read, not once per row.
class RowDecoder {
public:
    RowDecoder(const RecordFile& file, const store::CodePage& codePage)
        : file_(file), codePage_(codePage) {
        for (const store::FieldSpec& spec : recordFields())
            fields_.push_back(file.layout.find(spec.name));
    }

    DeliveryRow operator()(std::uint32_t recNo) const {
        const std::span<const std::uint8_t> bytes = recordBytes(file_, recNo);
        std::size_t next = 0;
        const auto text = [&]() -> std::string {
            const store::FieldDef* f = fields_[next++];
            if (!f) return {};  // a field the old record did not have
            std::string stored = storedText(file_.layout, *f, bytes);
            // Most fields are plain ASCII (numbers, ids, times): the same in every code page.
            const bool ascii = std::all_of(stored.begin(), stored.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            });
            return ascii ? stored : codePage_.toUtf8(stored);
        };
        // In the order of recordFields().
        DeliveryRow row;
        row.recNo = recNo;
        row.docenvRecord = number(text());
        row.given = text();
        row.sent = text();
        row.document = text() == "documento";
        row.content = text();
        row.handledAt = text();
        row.messageId = text();
        row.status = text();
        row.words = text();
        row.changedAt = text();
        row.reason = text();
        row.looks = static_cast<int>(number(text()));
        row.instance = text();
        row.jid = text();
        row.sentAt = text();
        row.deliveredAt = text();
        row.readAt = text();
        row.caption = text();
        row.textSha = text();
        row.docSha = text();
        row.resentAs = number(text());
        row.origin = text();
        return row;
    }

private:
    const RecordFile& file_;
    const store::CodePage& codePage_;
    std::vector<const store::FieldDef*> fields_;
};

}  // namespace

DeliveryRow rowOf(const RecordFile& file, std::uint32_t recNo, const store::CodePage& codePage) {
    return RowDecoder(file, codePage)(recNo);
}

RecordReader::RecordReader(std::filesystem::path folder, std::string oemCodePage)
    : folder_(std::move(folder)), oemCodePage_(std::move(oemCodePage)) {}

RecordView RecordReader::read() const {
    RecordView view;
    view.path = folder_ / kDeliveryRecordFile;
    RecordFile file = readRecordFile(view.path, recordFields(), false);
    if (file.shape == RecordShape::Absent) {
        // Not taken over yet: the program's record under the old name, read as it is.
        const std::filesystem::path old = folder_ / kOldRecordFile;
        RecordFile before = readRecordFile(old, oldRecordFields(), true);
        if (before.shape == RecordShape::Record) {
            view.path = old;
            file = std::move(before);
        }
    }
    view.shape = file.shape;
    view.why = file.why;
    if (file.shape != RecordShape::Record) return view;
    const store::CodePage codePage(oemCodePage_);
    const RowDecoder decode(file, codePage);
    view.rows.reserve(file.layout.recordCount);
    for (std::uint32_t recNo = 1; recNo <= file.layout.recordCount; ++recNo) {
        if (recordBytes(file, recNo)[0] == store::kDeletedMark) continue;
        view.rows.push_back(decode(recNo));
    }
    return view;
}

std::vector<DeliveryRow> RecordReader::rows(
    const std::function<bool(const DeliveryRow&)>& keep) const {
    std::vector<DeliveryRow> out;
    for (DeliveryRow& row : read().rows) {
        if (keep(row)) out.push_back(std::move(row));
    }
    return out;
}

}  // namespace app
