// Drives dbf_tables.py (Debian's python3-dbf), the independent implementation our tables
// are checked against: it builds tables, dumps them as JSON, appends and holds locks.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace store_test {

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

CommandResult runTool(const std::vector<std::string>& arguments);

// `kind` is "docenv" or "dados2"; `format` "db3", "fp" or "vfp". Fails the test on error.
void makeTable(const std::filesystem::path& path, const std::string& kind,
               const std::string& format, bool memo, const nlohmann::json& rows);
void appendRows(const std::filesystem::path& path, const nlohmann::json& rows);
nlohmann::json dumpTable(const std::filesystem::path& path);

// Holds dbf_tables.py's lock on one record (0 = header) while it lives.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& path, int record);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace store_test
