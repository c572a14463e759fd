// The queue as the dispatcher sees it: the rows of DOCENV.dbf still to be sent,
// through the dispatcher's own filter and in its order (natural record order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store {
class Table;
}

namespace app {

struct PendingRow {
    std::uint32_t record = 0;
    std::string whatsapp;
    std::string msgdoc;
    std::string pathDoc;
};

// Opens `queue` (closed on return), reads every pending row and writes nothing;
// it takes no lock, so it never holds up the dispatcher or the business application.
std::vector<PendingRow> readPendingRows(store::Table& queue);

}  // namespace app
