// The two support commands: the queue waiting in a DOCENV.dbf, and what the
// log says went out, with each message's status on the server now.
#include <algorithm>
#include <iostream>
#include <optional>

#include "business_tables.h"
#include "command_line.h"
#include "connection.h"
#include "deliveries_report.h"
#include "journal_report.h"
#include "queue_report.h"
#include "record_report.h"
#include "runners.h"
#include "store/path_text.h"
#include "terminal_system.h"

namespace cli::run {

using evolution::JsonValue;

namespace {

// Asking about fewer messages than this is quick enough to need no progress.
constexpr std::size_t kProgressFrom = 10;
constexpr std::size_t kProgressEvery = 10;

void putReport(Session& s, const Invocation& in, const Report& report) {
    if (hasOption(in.options, "tabela")) {
        // A console wraps a line wider than itself mid-cell, and one as wide as
        // itself leaves an empty line under it; a file keeps the table whole.
        const int columns = outputTerminalWidth();
        s.setTable(reportTable(report, columns > 1 ? static_cast<std::size_t>(columns - 1) : 0));
    } else {
        s.set("result", reportJson(report));
    }
}

std::string codePageOf(const Invocation& in) {
    return optionValue(in.options, "codepage", "CP850");
}

JsonValue madeTableJson(const MadeTable& table) {
    return JsonValue::object({{"path", JsonValue::string(store::utf8Of(table.path))},
                              {"criada", JsonValue::boolean(table.made)}});
}

void showProgress(std::size_t done, std::size_t total) {
    if (total < kProgressFrom || (done % kProgressEvery != 0 && done != total)) return;
    std::cerr << "vexto-evolution: status de " << done << " de " << total << " mensagens\n";
    std::cerr.flush();
}

// How many rows wait for a retry, and when the first of them is due.
void setRetrySummary(Session& s, const std::vector<app::JournalSlot>& used) {
    std::int64_t retrying = 0;
    std::optional<std::int64_t> next;
    for (const app::JournalSlot& slot : used) {
        if (slot.entry.state != app::JournalState::Retry) continue;
        ++retrying;
        next = std::min(next.value_or(slot.entry.dueS), slot.entry.dueS);
    }
    s.set("retrying", JsonValue::integer(retrying));
    s.set("next_retry", JsonValue::string(next ? localTimeText(*next) : ""));
}

}  // namespace

void fila(Session& s, const Invocation& in) {
    const Report report = queueReport(in.args[0], codePageOf(in), s.client());
    s.set("pending", JsonValue::integer(static_cast<std::int64_t>(report.rows.size())));
    setRetrySummary(s, app::readJournalFile(store::pathFromUtf8(journalBeside(in.args[0]))));
    putReport(s, in, report);
}

void criarTabelas(Session& s, const Invocation& in) {
    const MadeTables made = makeBusinessTables(
        store::pathFromUtf8(in.args[0]), optionValue(in.options, "empresa", "1"), codePageOf(in));
    s.set("DOCENV", madeTableJson(made.docenv));
    s.set("DADOS2", madeTableJson(made.dados2));
}

void enfileirar(Session& s, const Invocation& in) {
    const std::filesystem::path docenv = store::pathFromUtf8(in.args[0]);
    const QueuedRow row{in.args[1], in.args[2], optionValue(in.options, "documento")};
    const std::uint32_t record = queueRow(docenv, row, codePageOf(in));
    s.set("registro", JsonValue::integer(record));
}

void diario(Session& s, const Invocation& in) {
    const std::string path = journalBeside(in.args[0]);
    const std::vector<app::JournalSlot> inUse = app::readJournalFile(store::pathFromUtf8(path));
    s.set("journal", JsonValue::string(path));
    setRetrySummary(s, inUse);
    putReport(s, in, journalReport(inUse));
}

namespace {

void requireStatusKey(Session& s) {
    // The server takes its global key on every route: support with the program's
    // settings file alone can ask about any instance's messages.
    if (s.client().ChaveApi().empty()) s.client().setChaveApi(s.client().GlobalAPI());
    // A desk's settings file holds no global key: without either key every message
    // would only meet the server's 401.
    if (s.client().ChaveApi().empty()) {
        throw UsageError(std::string("entregas precisa de uma chave: a da instância (--key ou ") +
                         kInstanceKeyVariable +
                         ") ou a chave global do servidor (--global-key ou " + kGlobalKeyVariable +
                         ")");
    }
}

}  // namespace

void entregas(Session& s, const Invocation& in) {
    const Period period =
        periodOf(optionValue(in.options, "desde"), optionValue(in.options, "ate"));
    // What the program recorded needs no server; only --atualizar asks about the open rows.
    if (const std::optional<std::string> record = recordBeside(in.args[0])) {
        const bool refresh = hasOption(in.options, "atualizar");
        if (refresh) requireStatusKey(s);
        const StatusQuery statusOf = [&s](const std::string& id, const std::string& number) {
            return s.client().StatusDaMensagem(id, number);
        };
        s.set("record", JsonValue::string(*record));
        putReport(
            s, in,
            recordReport(*record, optionValue(in.options, "codepage", "CP850"), period,
                         refresh ? &statusOf : nullptr, showProgress, s.client().NomeInstancia()));
        return;
    }
    requireStatusKey(s);
    const std::vector<std::string> files = logFilesAt(in.args[0]);
    JsonValue shownFiles = JsonValue::array();
    for (const std::string& file : files) shownFiles.push(JsonValue::string(file));
    s.set("log", std::move(shownFiles));
    const Report report = deliveriesReport(
        loggedRows(files, period),
        [&s](const std::string& id, const std::string& number) {
            return s.client().StatusDaMensagem(id, number);
        },
        showProgress);
    putReport(s, in, report);
}

}  // namespace cli::run
