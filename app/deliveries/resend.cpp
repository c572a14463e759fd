/*
 * Sends a handled message again by appending a copy of its row to the queue, once the row and its
 * document are shown to match what went out. resendRow drives this: it reads the delivery line
 * anew, refuses what may not go again, finds the queue row and the document, appends, and then
 * reports the link between original and copy. No row is appended before those checks have passed.
 * resendInto supplies the queue and the reader, while ResendLinks holds the links under its mutex
 * until write() gets them accepted.
 */
#include "resend.h"

#include <QDateTime>
#include <filesystem>
#include <vector>

#include "app/log/log.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "deliveries.h"
#include "delivery_status.h"
#include "kept_documents.h"
#include "record_reader.h"
#include "store/path_text.h"

namespace app {
namespace {

std::string fileNameOf(const std::string& path) {
    // Either system's separator: the business application may run elsewhere.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The words of the refusal for a number without WhatsApp, whoever it names.
std::string withoutWhatsAppWords() {
    // Keeps what lies between the first '}' and the next ':', so "{n} is absent: x" would give "
    // is absent". Rewording that text changes which recorded refusals refusedWithoutWhatsApp()
    // recognises.
    const std::string words = texto::kRecusaSemWhatsApp;
    const std::size_t from = words.find('}');
    const std::size_t to = words.find(':', from);
    return words.substr(from + 1, to - from - 1);
}

// Values copied out of the table, so they stay good while findOriginal() moves on through the
// queue.
struct QueueRow {
    std::uint32_t record = 0;
    bool handled = false;
    std::string whatsapp;
    std::string msgdoc;
    std::string pathDoc;
};

QueueRow currentRow(const store::Table& queue) {
    return {queue.recNo(), queue.fieldText("STATUS") == "E", queue.fieldText("WHATSAPP"),
            queue.fieldText("MSGDOC"), queue.fieldText("PATH_DOC")};
}

// What differs between the queue row and what the record says went out, in words; empty
// when it is the same message.
std::vector<std::string> changes(const QueueRow& queued, const DeliveryRow& sent) {
    std::vector<std::string> changed;
    // Compared with the number as the queue gave it, not with `sent.sent`.
    if (queued.whatsapp != sent.given) changed.push_back("o número");
    const bool document = !queued.pathDoc.empty();
    if (document != sent.document) {
        changed.push_back(document ? "a mensagem virou documento" : "o documento virou texto");
        // Stops here because a caption and a message text have nothing comparable in the other
        // kind.
        return changed;
    }
    // The whole text as it was read, memo included; a record line without it (written
    // before the record kept it) compares what it holds.
    const bool textSame = !sent.textSha.empty() ? sha256Hex(queued.msgdoc) == sent.textSha
                          : document            ? queued.msgdoc.substr(0, 254) == sent.caption
                                                : queued.msgdoc.rfind(sent.content, 0) == 0;
    if (!textSame) changed.push_back(document ? "a legenda" : "o texto");
    // Only the name is compared; documentOf() checks the bytes through docSha.
    if (document && fileNameOf(queued.pathDoc) != sent.content) changed.push_back("o documento");
    return changed;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        // Three parts a, b, c become "a, b e c".
        if (n > 0) out += n + 1 == parts.size() ? " e " : ", ";
        out += parts[n];
    }
    return out;
}

std::string nothingResent(const std::string& why) { return why + "; nada foi reenviado."; }

// The original queue row: at its record number, or, after the business application packed
// the queue, the one handled row that is the same message.
std::optional<QueueRow> findOriginal(store::Table& queue, const DeliveryRow& row,
                                     std::string& why) {
    // Kept even when it does not match, because the refusal below is worded from what now stands
    // at that number.
    std::optional<QueueRow> atItsNumber;
    if (queue.goTo(row.docenvRecord)) {
        atItsNumber = currentRow(queue);
        // An equal row that is not handled yet is a message still to go out, so it does not count
        // as the original.
        if (atItsNumber->handled && changes(*atItsNumber, row).empty()) return atItsNumber;
    }
    std::optional<QueueRow> same;
    int found = 0;
    for (queue.first(); !queue.isEmpty() && !queue.eof(); queue.next()) {
        const QueueRow candidate = currentRow(queue);
        if (candidate.handled && changes(candidate, row).empty()) {
            same = candidate;
            ++found;
        }
    }
    // With two or more equal rows nothing tells which one was the original, so that is refused
    // like no match at all.
    if (found == 1) return same;
    const std::string line = "a linha " + std::to_string(row.docenvRecord) + " da fila";
    if (!atItsNumber) {
        why = nothingResent(line + " foi apagada");
    } else if (!atItsNumber->handled) {
        why = nothingResent(line + " é outra mensagem, ainda não enviada");
    } else {
        // The list of changes cannot be empty here: a handled row without changes was returned at
        // the top.
        why = nothingResent(line + " mudou desde o envio (" + joined(changes(*atItsNumber, row)) +
                            "): a mensagem de hoje não é a que foi enviada. Se a mudança é de "
                            "propósito, mande a mensagem nova pelo sistema");
    }
    return std::nullopt;
}

// The document's bytes that went out: the kept copy, or the business application's file
// still in its place (a refused row's), when its bytes are the same.
std::optional<std::string> documentOf(const QueueRow& original, const DeliveryRow& row,
                                      const KeptDocuments* kept, std::string& why) {
    // What is returned is a path in UTF-8, the one the new queue row will carry, not the
    // document's content.
    const std::string name = fileNameOf(original.pathDoc);
    if (row.docSha.empty()) {
        why = nothingResent("o conteúdo do documento " + name +
                            " não foi guardado no registro quando a linha foi tratada, e não "
                            "pode ser conferido");
        return std::nullopt;
    }
    if (kept) {
        if (const auto copy = kept->find(name, row.docSha)) return store::utf8Of(*copy);
    }
    const std::filesystem::path path = store::pathFromUtf8(original.pathDoc);
    std::error_code error;
    // With an error code instead of an exception, a path out of reach counts as absent and ends in
    // the last refusal below.
    if (std::filesystem::is_regular_file(path, error)) {
        if (fileSha256Hex(original.pathDoc) == row.docSha) return original.pathDoc;
        why = nothingResent("o documento " + name + " mudou desde o envio");
        return std::nullopt;
    }
    why =
        nothingResent("o documento " + name + " não está mais guardado" +
                      (kept && kept->keepDays() > 0
                           ? " (os documentos enviados ficam " + std::to_string(kept->keepDays()) +
                                 " dias na pasta " + store::utf8Of(kept->folder()) + ")"
                           : " (KeepDocumentsDays=0: os documentos enviados não são guardados)"));
    return std::nullopt;
}

}  // namespace

bool refusedWithoutWhatsApp(const DeliveryRow& row) {
    static const std::string words = withoutWhatsAppWords();
    // Searching for an empty text succeeds at position 0, so without the empty() test every
    // refused row would match.
    return row.refused() && !words.empty() && row.reason.find(words) != std::string::npos;
}

bool mayResend(const DeliveryRow& row) {
    // A row number of 0 is no stored line, as record rows count from 1.
    if (row.recNo == 0 || refusedWithoutWhatsApp(row)) return false;
    if (row.refused()) return true;
    if (delivered(row.status)) return false;
    // A resent line no longer has the "not delivered" words, since resent() replaced them. The
    // last test keeps it eligible, so that resendRow() can get as far as asking about another
    // copy.
    return row.words == kNotDeliveredWords || row.status == "ERROR" || row.resentAs != 0;
}

// Three outcomes: {0, why, 0} is a refusal, {0, {}, n} says it was already resent as queue row n,
// and {copy, why, 0} is a queued copy, with `why` filled only if the original could not be marked.
Resent resendRow(const ResendPlaces& places, const DeliveryRow& row, bool anotherCopy) {
    DeliveryRow original = row;
    if (places.readOriginal) {
        const std::optional<DeliveryRow> now = places.readOriginal(row.recNo);
        if (!now) return {0, nothingResent("a linha da mensagem não está mais nas entregas"), 0};
        original = *now;
    }
    // Asked ahead of mayResend() to give the exact reason instead of its general refusal.
    if (delivered(original.status))
        return {0, nothingResent("a mensagem foi entregue nesse meio tempo"), 0};
    if (!mayResend(original)) return {0, nothingResent("esta mensagem não pode ser reenviada"), 0};
    // A second click, or another computer, resent it already: a second copy only when asked for.
    if (original.resentAs != 0 && !anotherCopy) return {0, {}, original.resentAs};

    store::Table& queue = places.queue;
    // Opened anew with the filter off, because findOriginal() looks for handled rows, which a
    // filter could hide.
    queue.close();
    queue.setFiltered(false);
    queue.open();
    std::string why;
    const std::optional<QueueRow> queued = findOriginal(queue, original, why);
    if (!queued) return {0, why, 0};
    std::string pathDoc;
    if (!queued->pathDoc.empty()) {
        const std::optional<std::string> document = documentOf(*queued, original, places.kept, why);
        if (!document) return {0, why, 0};
        pathDoc = *document;
    }
    queue.append();
    try {
        queue.setFieldText("STATUS", "");
        queue.setFieldText("WHATSAPP", queued->whatsapp);
        queue.setFieldText("MSGDOC", queued->msgdoc);
        // May differ from the original's path: it is the kept copy when there is one.
        queue.setFieldText("PATH_DOC", pathDoc);
        queue.post();
    } catch (...) {
        // Drops the half-filled row before the error goes on to the caller; nothing has been
        // marked as resent yet.
        queue.cancel();
        throw;
    }
    // Read while the table is still open on the new row; the link to the original rests on this
    // number.
    const std::uint32_t copy = queue.recNo();
    queue.close();
    logEvent({"resend",
              {{"record", std::to_string(original.docenvRecord)},
               {"copy", std::to_string(copy)},
               {"number", original.sent.empty() ? original.given : original.sent},
               {"id", original.messageId},
               {"was", original.words},
               {"path", pathDoc},
               {kTextField, texto::kReenfileirada}}});
    try {
        if (places.markResent) places.markResent(original, copy);
    } catch (const std::exception& failure) {
        // The copy is queued: it goes out; the record says so once it can be written.
        logEvent({"resend",
                  {{"record", std::to_string(original.docenvRecord)},
                   {"copy", std::to_string(copy)},
                   {"error", failure.what()},
                   {kTextField, texto::kOriginalNaoMarcada}}});
        return {copy, "a linha original não pôde ser marcada agora: " + std::string(failure.what()),
                0};
    }
    return {copy, {}, 0};
}

Resent resendInto(const store::Environment& env, const std::string& alias, ResendLinks& links,
                  const DeliveryRow& row, bool anotherCopy) {
    store::Table queue(env, alias, "DOCENV.dbf");
    // Held for the whole call, because ResendPlaces carries only the raw pointer.
    const std::shared_ptr<KeptDocuments> kept = keptDocuments();
    const ResendPlaces places{
        queue,
        // Read again now: another click or another computer may have resent it meanwhile.
        [&env, &alias, &links](std::uint32_t recNo) -> std::optional<DeliveryRow> {
            std::vector<DeliveryRow> rows =
                RecordReader(env.folderOf(alias), env.oemCodePage())
                    .rows([recNo](const DeliveryRow& r) { return r.recNo == recNo; });
            if (rows.empty()) return std::nullopt;
            // A link still waiting in memory is not in the file yet. Without this, a second click
            // soon after the first would find resentAs 0 and queue another copy.
            links.overlay(rows.front());
            return rows.front();
        },
        [&links](const DeliveryRow& original, std::uint32_t copy) {
            // Only noted in memory; the record's line changes when write() is called with a writer
            // that accepts it.
            links.resent(original, copy, recordTime(QDateTime::currentSecsSinceEpoch()));
        },
        kept.get()};
    return resendRow(places, row, anotherCopy);
}

namespace {
// A link is put back after each of its first 19 failed writes and given up at the 20th.
constexpr int kMostTries = 20;
}  // namespace

void ResendLinks::resent(const DeliveryRow& original, std::uint32_t copy, const std::string& now) {
    DeliveryRow line = original;
    line.resentAs = copy;
    line.words = kResentWords;
    line.changedAt = now;
    // One lock covers both containers, so no other thread sees the link without its origin.
    std::lock_guard<std::mutex> lock(mutex_);
    links_.push_back({line, 0});
    // A refused original has no message id: its copy names its line.
    copies_[copy] =
        original.messageId.empty() ? "reg:" + std::to_string(original.recNo) : original.messageId;
}

void ResendLinks::overlay(DeliveryRow& row) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Link& link : links_) {
        const DeliveryRow& l = link.line;
        // All three must agree, so a link is not laid over a different message that has the same
        // row number.
        const bool same = l.recNo == row.recNo && l.docenvRecord == row.docenvRecord &&
                          l.messageId == row.messageId;
        // The loop goes on after a match, so the newest link wins: a line resent as 57 and then as
        // 60 ends with 60.
        if (!same) continue;
        row.resentAs = l.resentAs;
        row.words = l.words;
    }
}

std::string ResendLinks::originOf(std::uint32_t record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto copy = copies_.find(record);
    if (copy == copies_.end()) return {};
    std::string origin = std::move(copy->second);
    copies_.erase(copy);
    return origin;
}

void ResendLinks::write(const std::function<bool(const DeliveryRow&)>& write, bool last) {
    std::vector<Link> todo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock and written without it, so a slow `write` does not hold up
        // resent() or overlay().
        todo.swap(links_);
    }
    std::vector<Link> again;
    for (Link& link : todo) {
        if (write(link.line)) continue;
        // With `last` a failed link is not kept for another round, whatever its number of tries.
        if (++link.tries < kMostTries && !last) {
            again.push_back(std::move(link));
            continue;
        }
        logEvent({"resend",
                  {{"record", std::to_string(link.line.docenvRecord)},
                   {"copy", std::to_string(link.line.resentAs)},
                   {kTextField, texto::kLigacaoAbandonada}}});
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Put back in front of links added meanwhile, which keeps the oldest first, the order
    // overlay() needs for the newest to win.
    links_.insert(links_.begin(), std::make_move_iterator(again.begin()),
                  std::make_move_iterator(again.end()));
}

std::size_t ResendLinks::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Links that a write() still running has taken out are not counted.
    return links_.size();
}

}  // namespace app
