#include "pending_rows.h"

#include "dispatcher.h"
#include "store/table.h"

namespace app {
namespace {

// Closes the table whichever way the reading ends.
class OpenForReading {
public:
    explicit OpenForReading(store::Table& table) : table_(table) {
        table_.close();
        table_.setFiltered(false);
        table_.setFilter(kFiltroPendentes);
        table_.open();
        table_.setFiltered(true);
        table_.first();
    }
    ~OpenForReading() { table_.close(); }
    OpenForReading(const OpenForReading&) = delete;
    OpenForReading& operator=(const OpenForReading&) = delete;

private:
    store::Table& table_;
};

}  // namespace

std::vector<PendingRow> readPendingRows(store::Table& queue) {
    OpenForReading reading(queue);
    std::vector<PendingRow> rows;
    if (queue.isEmpty()) return rows;
    for (; !queue.eof(); queue.next()) {
        rows.push_back({queue.recNo(), queue.fieldText("WHATSAPP"), queue.fieldText("MSGDOC"),
                        queue.fieldText("PATH_DOC")});
    }
    return rows;
}

}  // namespace app
