// The record of every handled queue row, as its one writer (dispatch) keeps it: a dBase
// III table beside DOCENV.dbf, VXENTREG.dbf, that the business application opens with its
// own engine. One line per handled queue row, appended when the row is marked; its status
// fields change as the message's receipts come in. Text is stored in the tables' code page
// and every write goes through the same record and header locks as the business
// application's, so it may read the table at any time.
//
// Only this writer ever judges the file, and only under the header lock, after reading it
// again: a header counting more rows than the file holds then is a cut-short append, and
// the count is mended; a file that is no table at all is set aside with its memo and index
// files, and a new record begins. A table of that name without the record's fields belongs
// to someone else: it is never touched, and the record stays off for the run. The program's
// record under its old name, ENTREGAS.dbf, is taken over (every line, its deleted flag
// included) when it holds exactly the fields the program gave it; any other ENTREGAS.dbf is
// the business application's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivery_row.h"
#include "record_file.h"
#include "store/table.h"

namespace store {
class CodePage;
}

namespace app {

// The file of the record's name is a table of someone else's: nothing is written there.
class ForeignRecordError : public store::StoreError {
public:
    using store::StoreError::StoreError;
};

class DeliveryRecord {
public:
    // The record in the folder of `alias`; made, empty, on the first write.
    DeliveryRecord(const store::Environment& env, std::string alias);
    ~DeliveryRecord();
    DeliveryRecord(const DeliveryRecord&) = delete;
    DeliveryRecord& operator=(const DeliveryRecord&) = delete;

    std::filesystem::path path() const;

    // Appends `row` and returns its line number. Throws store::StoreError (a LockedError
    // while the business application holds the table, a ForeignRecordError) with nothing
    // written.
    std::uint32_t append(const DeliveryRow& row);
    // Writes STATUS, SITUACAO, ALTERADO, CONSULTAS, ENTREGUE and LIDA of the line that holds
    // `row`'s message (row.recNo first, else the line found by its message id; row.recNo is
    // set to it). False, nothing written, when no line holds the message any more.
    bool update(DeliveryRow& row);
    // Writes REENVIO, ORIGEM, SITUACAO and ALTERADO of the line addressed like update(); a
    // refused row (no message id) is addressed by its line number, checked against its
    // DOCENV_REC and TRATADO.
    bool updateLinks(DeliveryRow& row);
    // Marks line `recNo` deleted when it still holds `row`'s message (or, refused, its queue
    // row and time), under its record lock alone: readers that hide deleted rows (SET
    // DELETED ON) no longer see it, and the business application's PACK reclaims it.
    void drop(const DeliveryRow& row);
    // Every line, oldest first, for which `keep` is true; none when there is no record yet.
    std::vector<DeliveryRow> rows(const std::function<bool(const DeliveryRow&)>& keep);
    // Lets go of the file (the table is opened again by the next call).
    void close();

private:
    void openTable();
    void takeOverOldRecord();
    void judgeUnderHeaderLock();
    void setAside(const std::string& why);
    bool goToLineOf(DeliveryRow& row);
    bool holds(const DeliveryRow& row) const;
    void writeText(const char* field, const std::string& text);
    void editCurrent(const std::function<void(store::Table&)>& change);

    const store::Environment& env_;
    std::string alias_;
    std::unique_ptr<store::Table> table_;
    std::unique_ptr<store::CodePage> codePage_;
};

}  // namespace app
