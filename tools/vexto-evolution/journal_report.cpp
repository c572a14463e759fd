/*
 * Puts journal entries into words and table rows, and finds the journal's path from the queue's.
 * journalReport lists the slots it is given and takes each one's note from journalNote; the queue
 * report uses journalBeside and journalNote on their own. Nothing is kept between calls.
 */
#include "journal_report.h"

#include <QDateTime>
#include <filesystem>

#include "store/path_text.h"

namespace cli {

using evolution::JsonValue;

std::string localTimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

// The path is made absolute first because a bare file name has no parent folder to take. A path
// that does not exist is not a directory, so it is treated as a table and its parent is used.
std::string journalBeside(const std::string& docenv) {
    const std::filesystem::path path = store::absolutePath(store::pathFromUtf8(docenv));
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::is_directory(path, error) ? path : path.parent_path();
    return store::utf8Of(folder / app::kJournalFileName);
}

std::string journalNote(const app::JournalEntry& entry) {
    // There is no default, so a compiler that warns of unhandled enumerators will point here when
    // a state is added.
    switch (entry.state) {
        case app::JournalState::Retry:
            // One try gives "1 tentativa falhou", three give "3 tentativas falharam"; sinceS and
            // dueS are already in seconds.
            return std::to_string(entry.tries) +
                   (entry.tries == 1 ? " tentativa falhou" : " tentativas falharam") + " desde " +
                   localTimeText(entry.sinceS) + ", a próxima às " + localTimeText(entry.dueS) +
                   (entry.lookUp ? " (antes, consulta no servidor)" : "");
        case app::JournalState::Sending:
            // atMs is in milliseconds and localTimeText takes seconds; the division drops the
            // fraction.
            return "em envio desde " + localTimeText(entry.atMs / 1000) +
                   " (ou o programa parou no meio: é consultado no servidor antes de sair de "
                   "novo)";
        case app::JournalState::Marked:
            return "aceita como " + entry.messageId + ": sendo marcada, não sai de novo";
        case app::JournalState::Refused:
            return "recusada: sendo marcada";
        case app::JournalState::Free:
            break;
    }
    return {};
}

Report journalReport(const std::vector<app::JournalSlot>& used) {
    Report report{{"slot", "state", "record", "written", "tries", "since", "next", "lookup", "id",
                   "path", "note"},
                  {}};
    for (const app::JournalSlot& slot : used) {
        const app::JournalEntry& e = slot.entry;
        // The cells follow the column names above by position. A zero sinceS or dueS means no time
        // and leaves the cell blank, where localTimeText would print a date of the epoch.
        report.rows.push_back(
            {JsonValue::integer(static_cast<std::int64_t>(slot.index)),
             JsonValue::string(app::journalStateName(e.state)), JsonValue::integer(e.record),
             JsonValue::string(localTimeText(e.atMs / 1000)), JsonValue::integer(e.tries),
             JsonValue::string(e.sinceS ? localTimeText(e.sinceS) : ""),
             JsonValue::string(e.dueS ? localTimeText(e.dueS) : ""), JsonValue::boolean(e.lookUp),
             JsonValue::string(e.messageId), JsonValue::string(e.path),
             JsonValue::string(journalNote(e))});
    }
    return report;
}

}  // namespace cli
