#include "delivery_record.h"

#include <QDateTime>
#include <filesystem>
#include <fstream>

#include "app/log/log.h"
#include "store/codepage.h"
#include "store/dbf_format.h"
#include "store/path_text.h"
#include "store/table_create.h"

namespace app {
namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// The business application's programmers read these names; they stay as they are.
constexpr store::FieldSpec kFields[] = {
    {"DOCENV_REC", 'N', 10}, {"NUMERO", 'C', 40},   {"ENVIADO", 'C', 20}, {"TIPO", 'C', 9},
    {"CONTEUDO", 'C', 100},  {"TRATADO", 'C', 19},  {"MSG_ID", 'C', 40},  {"STATUS", 'C', 12},
    {"SITUACAO", 'C', 20},   {"ALTERADO", 'C', 19}, {"MOTIVO", 'C', 160}, {"CONSULTAS", 'N', 3},
};

std::size_t lengthOf(std::string_view field) {
    for (const store::FieldSpec& f : kFields) {
        if (field == f.name) return f.length;
    }
    return 0;
}

// `text` cut to `length` characters: the record keeps what fits rather than refusing a row.
std::string fitted(std::string_view text, std::size_t length) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts && characters++ == length) return std::string(text.substr(0, at));
    }
    return std::string(text);
}

// Each character the code page cannot hold (an emoji in a message) becomes "?".
std::string storable(std::string_view text, const store::CodePage& codePage) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const std::string_view character = text.substr(at, next - at);
        out += codePage.fromUtf8(character) ? std::string(character) : std::string("?");
        at = next;
    }
    return out;
}

void setText(store::Table& table, const store::CodePage& codePage, const char* field,
             const std::string& text) {
    const std::string cut = fitted(text, lengthOf(field));
    try {
        table.setFieldText(field, cut);
    } catch (const store::StoreError&) {
        table.setFieldText(field, storable(cut, codePage));
    }
}

int number(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

constexpr std::uint32_t kLongestHeader = 65536;

// A file that is no table, or a table without the record's fields, can never take a row.
// (One merely locked, or out of reach, is not unusable: it is tried again later.)
bool unusable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    std::vector<std::uint8_t> header(store::kFixedHeaderSize);
    in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    if (in.gcount() != std::streamsize(header.size())) return true;
    try {
        const std::uint32_t length = store::announcedHeaderLength(header);
        if (length < store::kFixedHeaderSize || length > kLongestHeader || length > size)
            return true;
        header.resize(length);
        in.read(reinterpret_cast<char*>(header.data() + store::kFixedHeaderSize),
                std::streamsize(length - store::kFixedHeaderSize));
        if (!in) return true;
        const store::TableLayout layout = store::parseLayout(header, size);
        for (const store::FieldSpec& f : kFields) {
            if (!layout.find(f.name)) return true;
        }
    } catch (const store::StoreError&) {
        return true;
    }
    return false;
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

DeliveryRecord::DeliveryRecord(const store::Environment& env, std::string alias,
                               std::string fileName)
    : env_(env), alias_(std::move(alias)), fileName_(std::move(fileName)) {}

DeliveryRecord::~DeliveryRecord() = default;

std::filesystem::path DeliveryRecord::path() const {
    return env_.folderOf(alias_) / store::pathFromUtf8(fileName_);
}

// Kept, renamed beside it, for whoever wants to look; the record starts again.
void DeliveryRecord::setAsideIfUnusable() {
    const std::filesystem::path file = path();
    if (!unusable(file)) return;
    std::filesystem::path aside = file;
    aside += ".danificado-" +
             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error)
        throw store::StoreError(fileName_ +
                                " is damaged and cannot be set aside: " + error.message());
    logEvent({"record",
              {{"file", store::utf8Of(file)},
               {"kept_as", store::utf8Of(aside)},
               {kTextField,
                "the record was no table the program can write: set aside, a new one begins"}}});
}

void DeliveryRecord::openTable() {
    if (table_ && table_->isOpen()) return;
    setAsideIfUnusable();
    try {
        store::createTable(path(), kFields, env_.oemCodePage());
    } catch (const store::AlreadyExistsError&) {
        // the record of an earlier run, or of another copy that made it a moment ago
    }
    if (!codePage_) codePage_ = std::make_unique<store::CodePage>(env_.oemCodePage());
    table_ = std::make_unique<store::Table>(env_, alias_, fileName_);
    table_->open();
}

void DeliveryRecord::close() { table_.reset(); }

std::uint32_t DeliveryRecord::append(const DeliveryRow& row) {
    openTable();
    store::Table& t = *table_;
    t.append();
    try {
        t.setFieldText("DOCENV_REC", std::to_string(row.docenvRecord));
        setText(t, *codePage_, "NUMERO", row.given);
        setText(t, *codePage_, "ENVIADO", row.sent);
        setText(t, *codePage_, "TIPO", row.document ? "documento" : "texto");
        setText(t, *codePage_, "CONTEUDO", row.content);
        setText(t, *codePage_, "TRATADO", row.handledAt);
        setText(t, *codePage_, "MSG_ID", row.messageId);
        setText(t, *codePage_, "STATUS", row.status);
        setText(t, *codePage_, "SITUACAO", row.words);
        setText(t, *codePage_, "ALTERADO", row.changedAt);
        setText(t, *codePage_, "MOTIVO", row.reason);
        t.setFieldText("CONSULTAS", std::to_string(row.looks));
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
    return t.recNo();
}

void DeliveryRecord::update(const DeliveryRow& row) {
    openTable();
    store::Table& t = *table_;
    if (!t.goTo(row.recNo)) {
        throw store::StoreError("row " + std::to_string(row.recNo) + " of " + fileName_ +
                                " is gone");
    }
    t.edit();
    try {
        setText(t, *codePage_, "STATUS", row.status);
        setText(t, *codePage_, "SITUACAO", row.words);
        setText(t, *codePage_, "ALTERADO", row.changedAt);
        t.setFieldText("CONSULTAS", std::to_string(std::min(row.looks, 999)));
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

void DeliveryRecord::drop(std::uint32_t recNo) {
    openTable();
    store::Table& t = *table_;
    if (!t.goTo(recNo)) return;  // gone already
    t.edit();
    t.setDeleted(true);
    try {
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

DeliveryRow DeliveryRecord::current() const {
    const store::Table& t = *table_;
    DeliveryRow row;
    row.recNo = t.recNo();
    row.docenvRecord = static_cast<std::uint32_t>(number(t.fieldText("DOCENV_REC")));
    row.given = t.fieldText("NUMERO");
    row.sent = t.fieldText("ENVIADO");
    row.document = t.fieldText("TIPO") == "documento";
    row.content = t.fieldText("CONTEUDO");
    row.handledAt = t.fieldText("TRATADO");
    row.messageId = t.fieldText("MSG_ID");
    row.status = t.fieldText("STATUS");
    row.words = t.fieldText("SITUACAO");
    row.changedAt = t.fieldText("ALTERADO");
    row.reason = t.fieldText("MOTIVO");
    row.looks = number(t.fieldText("CONSULTAS"));
    return row;
}

std::vector<DeliveryRow> DeliveryRecord::rows(const std::function<bool(const DeliveryRow&)>& keep) {
    std::vector<DeliveryRow> out;
    std::error_code error;
    if (!std::filesystem::exists(path(), error)) return out;
    openTable();
    store::Table& t = *table_;
    for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
        DeliveryRow row = current();
        if (keep(row)) out.push_back(std::move(row));
    }
    return out;
}

}  // namespace app
