// The record of every handled queue row: a dBase III table beside DOCENV.dbf that the
// business application opens with its own engine. One row per handled queue row, appended
// when the row is marked; its status columns change as the message's receipts come in.
// Text is stored in the tables' code page and every write goes through the same record and
// header locks as the business application's, so it may read the table at any time. A file
// that is no such table (damaged, or made by someone else) is set aside and started afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/table.h"

namespace store {
class CodePage;
}

namespace app {

inline constexpr char kDeliveryRecordFile[] = "ENTREGAS.dbf";

struct DeliveryRow {
    std::uint32_t recNo = 0;         // the row's number in the record (0: not written yet)
    std::uint32_t docenvRecord = 0;  // DOCENV_REC
    std::string given;               // NUMERO: WHATSAPP as the business application wrote it
    std::string sent;                // ENVIADO: the number as it went out
    bool document = false;           // TIPO: "texto" or "documento"
    std::string content;             // CONTEUDO: the text, or the document's file name
    std::string handledAt;           // TRATADO: local time, "yyyy-MM-dd HH:mm:ss"
    std::string messageId;           // MSG_ID: empty for a refused row
    std::string status;              // STATUS: the server's own word
    std::string words;               // SITUACAO: the same for the desk
    std::string changedAt;           // ALTERADO: the last change of STATUS or SITUACAO
    std::string reason;              // MOTIVO: why the row was refused, in words
    int looks = 0;                   // CONSULTAS: status requests made so far

    bool refused() const { return messageId.empty(); }
};

// The local time of `seconds` since 1970 as the record stores it, and back (0 when unreadable).
std::string recordTime(std::int64_t seconds);
std::int64_t recordSeconds(const std::string& time);

class DeliveryRecord {
public:
    // The table `fileName` in the folder of `alias`; made, empty, on the first write.
    DeliveryRecord(const store::Environment& env, std::string alias,
                   std::string fileName = kDeliveryRecordFile);
    ~DeliveryRecord();
    DeliveryRecord(const DeliveryRecord&) = delete;
    DeliveryRecord& operator=(const DeliveryRecord&) = delete;

    std::filesystem::path path() const;

    // Appends `row` and returns its number in the record. Throws store::StoreError (a
    // LockedError while the business application holds the table) with nothing written.
    std::uint32_t append(const DeliveryRow& row);
    // Writes STATUS, SITUACAO, ALTERADO and CONSULTAS of row `row.recNo`.
    void update(const DeliveryRow& row);
    // Marks row `recNo` deleted, under its record lock alone: readers that hide deleted rows
    // (SET DELETED ON) no longer see it, and the business application's PACK reclaims it.
    void drop(std::uint32_t recNo);
    // Every row, oldest first, for which `keep` is true; none when there is no record yet.
    std::vector<DeliveryRow> rows(const std::function<bool(const DeliveryRow&)>& keep);
    // Lets go of the file (the table is opened again by the next call).
    void close();

private:
    void openTable();
    void setAsideIfUnusable();
    DeliveryRow current() const;

    const store::Environment& env_;
    std::string alias_;
    std::string fileName_;
    std::unique_ptr<store::Table> table_;
    std::unique_ptr<store::CodePage> codePage_;
};

}  // namespace app
