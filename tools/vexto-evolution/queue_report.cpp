#include "queue_report.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/dispatch/pending_rows.h"
#include "failure.h"
#include "journal_report.h"
#include "store/table.h"

namespace cli {

using evolution::JsonValue;

namespace {

constexpr std::size_t kShownTextCharacters = 40;
constexpr char kAlias[] = "FILA";

// What goes wrong, by the document's state.
struct DocumentNote {
    const char* state;
    const char* note;
};
constexpr DocumentNote kDocumentNotes[] = {
    {"missing", "document missing: it goes out without content and the server refuses it"},
    {"unreadable", "document unreadable: the send fails"},
    {"folder", "PATH_DOC names a folder: the send fails"},
};

std::size_t digitCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }));
}

std::string notesFor(const app::PendingRow& row, const std::string& state,
                     const std::string& number) {
    std::vector<std::string> notes;
    if (digitCount(row.whatsapp) == 0) {
        notes.emplace_back("no digits in the number: the server refuses it");
    } else if (number.size() < 12 || number.size() > 13) {
        notes.push_back("the number goes out with " + std::to_string(number.size()) +
                        " digits; a mobile number has 12 or 13 with its country code");
    }
    for (const DocumentNote& entry : kDocumentNotes) {
        if (state == entry.state) notes.emplace_back(entry.note);
    }
    if (row.pathDoc.empty() && row.msgdoc.empty()) notes.emplace_back("empty text");
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    return joined;
}

}  // namespace

std::string documentState(const std::string& pathDoc) {
    if (pathDoc.empty()) return "";
    std::error_code error;
    const std::filesystem::path path(pathDoc);
    if (!std::filesystem::exists(path, error)) return "missing";
    if (std::filesystem::is_directory(path, error)) return "folder";
    return std::ifstream(path, std::ios::binary).is_open() ? "readable" : "unreadable";
}

Report queueReport(const std::string& docenv, const std::string& codePage,
                   const evolution::TApiVaVovazo& client) {
    const std::filesystem::path path = std::filesystem::absolute(docenv);
    store::Environment environment;
    environment.setOemCodePage(codePage);
    environment.setDeletedHidden(true);
    environment.registerAlias(kAlias, path.parent_path());
    store::Table table(environment, kAlias, path.filename().string());
    std::vector<app::PendingRow> rows;
    try {
        rows = app::readPendingRows(table);
    } catch (const store::StoreError& error) {
        throw LocalFileError(error.what());
    }
    const std::vector<app::JournalSlot> journal =
        app::readJournalFile(journalBeside(path.string()));
    Report report{
        {"record", "WHATSAPP", "number", "MSGDOC", "PATH_DOC", "document", "note", "dispatch"}, {}};
    for (const app::PendingRow& row : rows) {
        const std::uint64_t fingerprint =
            app::rowFingerprint(row.record, row.whatsapp, row.msgdoc, row.pathDoc);
        std::string dispatch;
        for (const app::JournalSlot& slot : journal) {
            if (slot.entry.record == row.record && slot.entry.fingerprint == fingerprint) {
                dispatch = journalNote(slot.entry);
            }
        }
        const std::string number = client.NormalizarNumero(row.whatsapp);
        const std::string state = documentState(row.pathDoc);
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
