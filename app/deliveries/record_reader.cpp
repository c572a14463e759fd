#include "record_reader.h"

#include <QDateTime>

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

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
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

DeliveryRow rowOf(const RecordFile& file, std::uint32_t recNo, const store::CodePage& codePage) {
    const std::span<const std::uint8_t> bytes = recordBytes(file, recNo);
    const auto text = [&](const char* name) -> std::string {
        const store::FieldDef* f = file.layout.find(name);
        if (!f) return {};  // a field the old record did not have
        return codePage.toUtf8(trimmed(store::rawFieldText(file.layout, *f, bytes)));
    };
    DeliveryRow row;
    row.recNo = recNo;
    row.docenvRecord = number(text("DOCENV_REC"));
    row.given = text("NUMERO");
    row.sent = text("ENVIADO");
    row.document = text("TIPO") == "documento";
    row.content = text("CONTEUDO");
    row.handledAt = text("TRATADO");
    row.messageId = text("MSG_ID");
    row.status = text("STATUS");
    row.words = text("SITUACAO");
    row.changedAt = text("ALTERADO");
    row.reason = text("MOTIVO");
    row.looks = static_cast<int>(number(text("CONSULTAS")));
    row.instance = text("INSTANCIA");
    row.jid = text("JID");
    row.sentAt = text("ENVIADO_EM");
    row.deliveredAt = text("ENTREGUE");
    row.readAt = text("LIDA");
    row.caption = text("LEGENDA");
    row.textSha = text("TEXTO_SHA");
    row.docSha = text("DOC_SHA");
    row.resentAs = number(text("REENVIO"));
    row.origin = text("ORIGEM");
    return row;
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
    for (std::uint32_t recNo = 1; recNo <= file.layout.recordCount; ++recNo) {
        if (recordBytes(file, recNo)[0] == store::kDeletedMark) continue;
        view.rows.push_back(rowOf(file, recNo, codePage));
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
