// The dispatch journal beside a queue, as support reads it: what each slot says of a row in
// hand or waiting for its retry. Reads only; takes no lock and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/journal/journal.h"
#include "report.h"

namespace cli {

// The journal of the queue `docenv` (the table's path, or the folder that holds it).
// In UTF-8, as the DOCENV given.
std::string journalBeside(const std::string& docenv);

// "3 failed tries, the next at 2026-12-15 06:10:00" and the like; empty for no entry.
std::string journalNote(const app::JournalEntry& entry);

// One row per slot in use.
Report journalReport(const std::vector<app::JournalSlot>& used);

// Local time "YYYY-MM-DD HH:MM:SS" of Unix seconds.
std::string localTimeText(std::int64_t seconds);

}  // namespace cli
