#include "delivery_record.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>

#include "app/log/log.h"
#include "app/texts/log_texts.h"
#include "record_reader.h"
#include "store/codepage.h"
#include "store/dbf_format.h"
#include "store/field_text.h"
#include "store/lock.h"
#include "store/path_text.h"
#include "store/system_file.h"
#include "store/table_create.h"

namespace app {
namespace {

// Files an engine keeps beside a table of the same name: they go wherever the table goes.
constexpr const char* kCompanions[] = {".dbt", ".fpt", ".cdx", ".mdx", ".ntx", ".idx"};

std::size_t lengthOf(std::string_view field) {
    for (const store::FieldSpec& f : recordFields()) {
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

std::string stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

std::filesystem::path withSuffix(std::filesystem::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

}  // namespace

DeliveryRecord::DeliveryRecord(const store::Environment& env, std::string alias)
    : env_(env), alias_(std::move(alias)) {}

DeliveryRecord::~DeliveryRecord() = default;

std::filesystem::path DeliveryRecord::path() const {
    return env_.folderOf(alias_) / kDeliveryRecordFile;
}

// Every line of the old record, deleted flag and all, written into a new table under a
// name of its own and moved into place only when whole; the old file is kept renamed.
// Under the old file's header lock, so no copy of the program appends to it meanwhile.
void DeliveryRecord::takeOverOldRecord() {
    std::error_code error;
    if (std::filesystem::exists(path(), error)) return;
    const std::filesystem::path old = env_.folderOf(alias_) / kOldRecordFile;
    if (readRecordFile(old, oldRecordFields(), true).shape != RecordShape::Record) return;
    const std::filesystem::path part = withSuffix(path(), ".migrando");
    {
        store::SystemFile oldFile = store::SystemFile::openShared(old);
        const store::RangeLock header(oldFile.fd(), store::headerLockRanges(env_.lockScheme()),
                                      texto::kCabecalhoDe + std::string(kOldRecordFile));
        if (std::filesystem::exists(path(), error)) return;  // another copy took it over
        const RecordFile before = readRecordFile(old, oldRecordFields(), true);
        if (before.shape != RecordShape::Record) return;
        std::filesystem::remove(part, error);  // left by a take-over that was cut short
        store::createTable(part, recordFields(), env_.oemCodePage());
        RecordFile made = readRecordFile(part, recordFields(), true);
        std::vector<std::uint8_t> image(made.bytes.begin(),
                                        made.bytes.begin() + made.layout.headerLength);
        std::vector<std::uint8_t> line(made.layout.recordLength, ' ');
        for (std::uint32_t recNo = 1; recNo <= before.layout.recordCount; ++recNo) {
            const std::span<const std::uint8_t> was = recordBytes(before, recNo);
            std::fill(line.begin(), line.end(), ' ');
            line[0] = was[0];  // the deleted flag
            for (const store::FieldSpec& f : oldRecordFields()) {
                store::encodeField(
                    made.layout, *made.layout.find(f.name),
                    store::rawFieldText(before.layout, *before.layout.find(f.name), was),
                    env_.epoch(), line);
            }
            image.insert(image.end(), line.begin(), line.end());
        }
        image.push_back(store::kEndOfFile);
        store::writeLe32(image.data() + store::kRecordCountOffset, before.layout.recordCount);
        try {
            {
                store::SystemFile file = store::SystemFile::openShared(part);
                file.writeAt(0, image);
            }
            store::SystemFile::moveIntoPlace(part, path());
        } catch (...) {
            std::filesystem::remove(part, error);
            throw;
        }
        logEvent({"record",
                  {{"file", store::utf8Of(path())},
                   {"from", store::utf8Of(old)},
                   {"rows", std::to_string(before.layout.recordCount)},
                   {kTextField, texto::kRegistroAssumido}}});
    }
    // Closed first: Windows renames no file that is open.
    const std::filesystem::path kept = withSuffix(old, ".migrado-" + stamp());
    std::filesystem::rename(old, kept, error);
}

// Kept, renamed beside it with its memo and index files, for whoever wants to look; the
// record starts again.
void DeliveryRecord::setAside(const std::string& why) {
    const std::filesystem::path file = path();
    const std::string suffix = ".danificado-" + stamp();
    const std::filesystem::path aside = withSuffix(file, suffix);
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        throw store::StoreError(std::string(kDeliveryRecordFile) + texto::kDanificadoNaoGuardado +
                                error.message());
    }
    for (const char* extension : kCompanions) {
        std::filesystem::path companion = file;
        companion.replace_extension(extension);
        if (std::filesystem::exists(companion, error)) {
            std::filesystem::rename(companion, withSuffix(companion, suffix), error);
        }
    }
    logEvent({"record",
              {{"file", store::utf8Of(file)},
               {"kept_as", store::utf8Of(aside)},
               {"why", why},
               {kTextField, texto::kRegistroNaoEraTabela}}});
}

// What a look without a lock took for damage may be another program's write in progress:
// it is judged again while no engine may append.
void DeliveryRecord::judgeUnderHeaderLock() {
    std::string damage;
    {
        store::SystemFile file = store::SystemFile::openShared(path());
        const store::RangeLock header(file.fd(), store::headerLockRanges(env_.lockScheme()),
                                      texto::kCabecalhoDe + std::string(kDeliveryRecordFile));
        const RecordFile again = readRecordFile(path(), recordFields(), false);
        if (again.shape == RecordShape::Record && again.announced > again.layout.recordCount) {
            // An append a stop cut short: its row never became whole.
            std::array<std::uint8_t, 4> count{};
            store::writeLe32(count.data(), again.layout.recordCount);
            file.writeAt(store::kRecordCountOffset, count);
            logEvent({"record",
                      {{"file", store::utf8Of(path())},
                       {"counted", std::to_string(again.announced)},
                       {"rows", std::to_string(again.layout.recordCount)},
                       {kTextField, texto::kContagemCorrigida}}});
            return;
        }
        if (again.shape != RecordShape::Unreadable) return;
        damage = again.why;
    }
    setAside(damage);
}

void DeliveryRecord::openTable() {
    if (table_ && table_->isOpen()) return;
    takeOverOldRecord();
    RecordFile file = readRecordFile(path(), recordFields(), false);
    if (file.shape == RecordShape::Foreign) {
        throw ForeignRecordError(std::string(kDeliveryRecordFile) + texto::kArquivoE + file.why +
                                 texto::kNaoEORegistro);
    }
    if (file.shape == RecordShape::Unreadable ||
        (file.shape == RecordShape::Record && file.announced > file.layout.recordCount)) {
        judgeUnderHeaderLock();
    }
    try {
        store::createTable(path(), recordFields(), env_.oemCodePage());
    } catch (const store::AlreadyExistsError&) {
        // the record of an earlier run, or of another copy that made it a moment ago
    }
    if (!codePage_) codePage_ = std::make_unique<store::CodePage>(env_.oemCodePage());
    table_ = std::make_unique<store::Table>(env_, alias_, kDeliveryRecordFile);
    table_->open();
    for (const store::FieldSpec& f : recordFields()) {
        if (!table_->hasField(f.name)) {
            table_.reset();
            throw ForeignRecordError(std::string(kDeliveryRecordFile) + texto::kNaoTemOCampo +
                                     std::string(f.name) + texto::kNaoEORegistroDoPrograma);
        }
    }
}

void DeliveryRecord::close() { table_.reset(); }

void DeliveryRecord::writeText(const char* field, const std::string& text) {
    const std::string cut = fitted(text, lengthOf(field));
    try {
        table_->setFieldText(field, cut);
    } catch (const store::StoreError&) {
        table_->setFieldText(field, storable(cut, *codePage_));
    }
}

std::uint32_t DeliveryRecord::append(const DeliveryRow& row) {
    openTable();
    store::Table& t = *table_;
    t.append();
    try {
        t.setFieldText("DOCENV_REC", std::to_string(row.docenvRecord));
        writeText("NUMERO", row.given);
        writeText("ENVIADO", row.sent);
        writeText("TIPO", row.document ? "documento" : "texto");
        writeText("CONTEUDO", row.content);
        writeText("TRATADO", row.handledAt);
        writeText("MSG_ID", row.messageId);
        writeText("STATUS", row.status);
        writeText("SITUACAO", row.words);
        writeText("ALTERADO", row.changedAt);
        writeText("MOTIVO", row.reason);
        t.setFieldText("CONSULTAS", std::to_string(std::min(row.looks, 999)));
        writeText("INSTANCIA", row.instance);
        writeText("JID", row.jid);
        writeText("ENVIADO_EM", row.sentAt);
        writeText("ENTREGUE", row.deliveredAt);
        writeText("LIDA", row.readAt);
        writeText("LEGENDA", row.caption);
        writeText("TEXTO_SHA", row.textSha);
        writeText("DOC_SHA", row.docSha);
        t.setFieldText("REENVIO", std::to_string(row.resentAs));
        writeText("ORIGEM", row.origin);
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
    return t.recNo();
}

// A sent message's line is the one with its id; a refused row's, the one with its queue
// row and time. A PACK, or a line set aside, moves lines: the number alone says nothing.
bool DeliveryRecord::holds(const DeliveryRow& row) const {
    const store::Table& t = *table_;
    if (!row.messageId.empty()) return t.fieldText("MSG_ID") == row.messageId;
    return t.fieldText("MSG_ID").empty() &&
           t.fieldText("DOCENV_REC") == std::to_string(row.docenvRecord) &&
           t.fieldText("TRATADO") == row.handledAt;
}

bool DeliveryRecord::goToLineOf(DeliveryRow& row) {
    openTable();
    store::Table& t = *table_;
    if (row.recNo != 0 && t.goTo(row.recNo)) {
        t.refresh();
        if (holds(row)) return true;
    }
    if (row.messageId.empty()) return false;  // a refused row is never looked for elsewhere
    for (t.first(); !t.isEmpty() && !t.eof(); t.next()) {
        if (holds(row)) {
            row.recNo = t.recNo();
            return true;
        }
    }
    return false;
}

// The current line changed by `change` and posted under its record lock, or left as it was.
void DeliveryRecord::editCurrent(const std::function<void(store::Table&)>& change) {
    store::Table& t = *table_;
    t.edit();
    try {
        change(t);
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

bool DeliveryRecord::update(DeliveryRow& row) {
    if (!goToLineOf(row)) return false;
    editCurrent([&](store::Table& t) {
        writeText("STATUS", row.status);
        writeText("SITUACAO", row.words);
        writeText("ALTERADO", row.changedAt);
        t.setFieldText("CONSULTAS", std::to_string(std::min(row.looks, 999)));
        writeText("ENTREGUE", row.deliveredAt);
        writeText("LIDA", row.readAt);
    });
    return true;
}

bool DeliveryRecord::updateLinks(DeliveryRow& row) {
    if (!goToLineOf(row)) return false;
    editCurrent([&](store::Table& t) {
        t.setFieldText("REENVIO", std::to_string(row.resentAs));
        writeText("ORIGEM", row.origin);
        writeText("SITUACAO", row.words);
        writeText("ALTERADO", row.changedAt);
    });
    return true;
}

void DeliveryRecord::drop(const DeliveryRow& row) {
    openTable();
    store::Table& t = *table_;
    if (!t.goTo(row.recNo)) return;  // gone already
    t.refresh();
    if (!holds(row)) return;  // another line since a PACK: not ours to drop
    editCurrent([](store::Table& line) { line.setDeleted(true); });
}

// Read as every reader reads it, once the writer has judged the file.
std::vector<DeliveryRow> DeliveryRecord::rows(const std::function<bool(const DeliveryRow&)>& keep) {
    std::error_code error;
    if (!std::filesystem::exists(path(), error) &&
        !std::filesystem::exists(env_.folderOf(alias_) / kOldRecordFile, error)) {
        return {};
    }
    openTable();
    return RecordReader(env_.folderOf(alias_), env_.oemCodePage()).rows(keep);
}

}  // namespace app
