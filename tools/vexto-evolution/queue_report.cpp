/*
 * Lists the pending rows of a queue table with what may go wrong for each one and what the journal
 * says of it. queueReport reads the rows first, then the journal beside the table, and joins the
 * two by record number and fingerprint. For each row it takes the number from the client's
 * NormalizarNumero and the document's condition from documentState, and notesFor turns both into
 * remarks.
 */
#include "queue_report.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/dispatch/pending_rows.h"
#include "failure.h"
#include "journal_report.h"
#include "store/path_text.h"
#include "store/table.h"

namespace cli {

using evolution::JsonValue;

namespace {

constexpr std::size_t kShownTextCharacters = 40;
// Ties registerAlias to the Table constructor in queueReport; both must be given the same name.
constexpr char kAlias[] = "FILA";

// What goes wrong, by the document's state.
struct DocumentNote {
    // Must match the text documentState returns, letter by letter; a mismatch drops the note
    // without any error. "readable" and the empty state have no entry and so add no note.
    const char* state;
    const char* note;
};
constexpr DocumentNote kDocumentNotes[] = {
    {"missing", "documento ausente: o programa recusa a linha sem enviar nada"},
    {"unreadable", "documento ilegível agora: o programa tenta de novo mais tarde"},
    {"folder", "PATH_DOC é uma pasta: o programa recusa a linha sem enviar nada"},
};

// The lambda takes unsigned char because isdigit is undefined for negative values, which UTF-8
// bytes can be in a plain char. "(11) 98765-4321" counts 11.
std::size_t digitCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }));
}

std::string notesFor(const app::PendingRow& row, const std::string& state,
                     const std::string& number) {
    std::vector<std::string> notes;
    // Tests the text as it stands in the row, while the branch below measures the normalized
    // number. A row gets at most one of the two remarks: 12 and 13 pass, 11 is noted.
    if (digitCount(row.whatsapp) == 0) {
        notes.emplace_back("número sem algarismos: o servidor o recusa");
    } else if (number.size() < 12 || number.size() > 13) {
        notes.push_back("o número sai com " + std::to_string(number.size()) +
                        " algarismos; um celular tem 12 ou 13 com o código do país");
    }
    for (const DocumentNote& entry : kDocumentNotes) {
        if (state == entry.state) notes.emplace_back(entry.note);
    }
    // An empty text is worth a remark only when no document goes with the row.
    if (row.pathDoc.empty() && row.msgdoc.empty()) notes.emplace_back("texto vazio");
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    return joined;
}

}  // namespace

std::string documentState(const std::string& pathDoc) {
    if (pathDoc.empty()) return "";
    std::error_code error;
    // As the program opens it: the path is UTF-8, never the system's 8-bit code page.
    const std::filesystem::path path = store::pathFromUtf8(pathDoc);
    if (!std::filesystem::exists(path, error)) return "missing";
    // Tested before opening, since on some systems a folder can be opened as a stream and would
    // pass for readable.
    if (std::filesystem::is_directory(path, error)) return "folder";
    // Only opens the file, reading nothing; the temporary stream closes it at the end of the
    // statement.
    return std::ifstream(path, std::ios::binary).is_open() ? "readable" : "unreadable";
}

Report queueReport(const std::string& docenv, const std::string& codePage,
                   const evolution::TApiVaVovazo& client) {
    const std::filesystem::path path = store::absolutePath(store::pathFromUtf8(docenv));
    store::Environment environment;
    environment.setOemCodePage(codePage);
    environment.setDeletedHidden(true);
    environment.registerAlias(kAlias, path.parent_path());
    store::Table table(environment, kAlias, store::utf8Of(path.filename()));
    std::vector<app::PendingRow> rows;
    try {
        rows = app::readPendingRows(table);
    } catch (const store::StoreError& error) {
        // Rethrown as LocalFileError so that reportFailure ends with exit code 7 and not the
        // general 8.
        throw LocalFileError(error.what());
    }
    const std::vector<app::JournalSlot> journal =
        app::readJournalFile(store::pathFromUtf8(journalBeside(store::utf8Of(path))));
    Report report{
        {"record", "WHATSAPP", "number", "MSGDOC", "PATH_DOC", "document", "note", "dispatch"}, {}};
    for (const app::PendingRow& row : rows) {
        const std::uint64_t fingerprint =
            app::rowFingerprint(row.record, row.whatsapp, row.msgdoc, row.pathDoc);
        std::string dispatch;
        for (const app::JournalSlot& slot : journal) {
            // The record number alone is not enough: the fingerprint also covers the row's number,
            // text and path, so an entry written for other contents under the same record is not
            // shown. Should several slots match, the last one gives the note.
            if (slot.entry.record == row.record && slot.entry.fingerprint == fingerprint) {
                dispatch = journalNote(slot.entry);
            }
        }
        const std::string number = client.NormalizarNumero(row.whatsapp);
        const std::string state = documentState(row.pathDoc);
        // Cells go by position under the column names above. The message text is shortened for
        // display only; notesFor gets the whole row.
        report.rows.push_back({JsonValue::integer(row.record), JsonValue::string(row.whatsapp),
                               JsonValue::string(number),
                               JsonValue::string(cutText(row.msgdoc, kShownTextCharacters)),
                               JsonValue::string(row.pathDoc), JsonValue::string(state),
                               JsonValue::string(notesFor(row, state, number)),
                               JsonValue::string(dispatch)});
    }
    return report;
}

}  // namespace cli
