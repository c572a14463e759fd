// A folder registered as alias "SisRaiz" holding tables built in the test.
#pragma once

#include <gtest/gtest.h>

#include "store/table.h"
#include "support/dbf_builder.h"
#include "support/temp_dir.h"

namespace store_test {

class TableFixture : public ::testing::Test {
protected:
    TableFixture() { env.registerAlias("SisRaiz", dir.path()); }

    std::filesystem::path write(const std::string& name, const DbfBuilder& builder) {
        writeBytes(dir / name, builder.bytes());
        return dir / name;
    }

    // The recNos of the visible rows, in order, walking with first()/next().
    static std::vector<std::uint32_t> visibleRows(store::Table& table) {
        std::vector<std::uint32_t> rows;
        for (table.first(); !table.eof(); table.next()) rows.push_back(table.recNo());
        return rows;
    }

    TempDir dir;
    store::Environment env;
};

// STATUS C(1), WHATSAPP C(20), MSGDOC C(40), PATH_DOC C(30), the queue's shape.
inline DbfBuilder queueTable() {
    return DbfBuilder(
        0x03,
        {{"STATUS", 'C', 1}, {"WHATSAPP", 'C', 20}, {"MSGDOC", 'C', 40}, {"PATH_DOC", 'C', 30}});
}

}  // namespace store_test
