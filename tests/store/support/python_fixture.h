// Tables made by dbf_tables.py in each format, with and without memo, in a scratch
// folder registered as alias "SisRaiz".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/table.h"
#include "support/python_tables.h"
#include "support/temp_dir.h"

namespace store_test {

struct TableFormat {
    const char* format;  // db3, fp, vfp
    bool memo;
};

// Test names show the format rather than the parameter's bytes.
inline void PrintTo(const TableFormat& f, std::ostream* out) {
    *out << f.format << (f.memo ? " with memo" : "");
}

inline std::string formatName(const ::testing::TestParamInfo<TableFormat>& info) {
    return std::string(info.param.format) + (info.param.memo ? "_memo" : "");
}

inline const auto kAllFormats =
    ::testing::Values(TableFormat{"db3", false}, TableFormat{"db3", true}, TableFormat{"fp", false},
                      TableFormat{"fp", true}, TableFormat{"vfp", false}, TableFormat{"vfp", true});

// Locking and appending do not depend on the memo, but memo writes do take the header lock.
inline const auto kMemoFormats =
    ::testing::Values(TableFormat{"db3", true}, TableFormat{"fp", true}, TableFormat{"vfp", true});

class PythonTableTest : public ::testing::TestWithParam<TableFormat> {
protected:
    PythonTableTest() { env.registerAlias("SisRaiz", dir.path()); }

    std::filesystem::path makeDocenv(const nlohmann::json& rows) {
        const auto path = dir / "DOCENV.dbf";
        makeTable(path, "docenv", GetParam().format, GetParam().memo, rows);
        return path;
    }

    TempDir dir;
    store::Environment env;
};

}  // namespace store_test
