// A large DOCENV written fast: the fixture tool makes a one-row table (so the
// layout is python3-dbf's own FoxPro layout) and the rows are copies of that
// record, written in one sequential pass.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bench {

enum class QueueRows { AllSent, LastPending, AllPending };

// Rows with STATUS "E" (sent) or blank (pending), as `which` says.
void makeQueue(const std::filesystem::path& path, std::uint32_t rows, QueueRows which);

}  // namespace bench
