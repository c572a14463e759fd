#include "dispatcher.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "api/client.h"
#include "api/errors.h"
#include "log_events.h"
#include "store/path_text.h"
#include "store/table.h"

namespace app {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A document that cannot be deleted (another program holds it open, say) stays where it
// is, and the log says why; the row was sent all the same.
void deleteDocument(const std::string& pathDoc) {
    if (pathDoc.empty()) return;
    const std::filesystem::path path = store::pathFromUtf8(pathDoc);
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
    if (!std::filesystem::remove(path, error) && error) logUndeletedDocument(pathDoc, error);
}

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        // The server's own words say why (a number without WhatsApp, a refused file).
        return std::string(error.what()) + " " + error.errorBody();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// Holds the record lock of the current queue row for one tick: between our check that
// the row is still pending and our mark, no other copy of this program (nor the
// business application) can send or change it.
class HeldRow {
public:
    explicit HeldRow(store::Table& queue) : queue_(queue) { queue_.lockRecord(); }
    ~HeldRow() { queue_.unlockRecord(); }
    HeldRow(const HeldRow&) = delete;
    HeldRow& operator=(const HeldRow&) = delete;

private:
    store::Table& queue_;
};

struct QueuedRow {
    std::uint32_t record = 0;
    std::string whatsapp;
    std::string msgdoc;
    std::string pathDoc;
};

}  // namespace

int waitAfterRow(const std::string& pathDoc, const DispatchTimings& timings) {
    return pathDoc.find("CTe") != std::string::npos ? timings.waitCTeMs : timings.waitMs;
}

void finishRow(store::Table& queue, const std::string& pathDoc, bool sent, bool singleMessage,
               const DispatchTimings& timings, const DispatchHooks& hooks) {
    queue.edit();
    queue.setFieldText("STATUS", "E");
    queue.post();
    // Nobody needs to wait for us while we wait after the row.
    queue.unlockRecord();
    hooks.wait(waitAfterRow(pathDoc, timings));
    if (sent) deleteDocument(pathDoc);
    if (singleMessage) hooks.requestQuit();
}

Dispatcher::Dispatcher(evolution::TApiVaVovazo& client, store::Table& queue,
                       DispatchTimings timings, DispatchHooks hooks)
    : client_(client),
      queue_(queue),
      timings_(timings),
      hooks_(std::move(hooks)),
      quiet_(queue, std::chrono::milliseconds(timings.fullScanEveryMs)) {}

bool Dispatcher::instanceIsOpen() {
    const evolution::TInstanceStatus status = client_.StatusInstancia();
    const bool open = lowerCase(status.State).find("open") != std::string::npos;
    logStateCheck(client_.NomeInstancia(), status.State, open);
    return open;
}

void Dispatcher::reopenQueue() {
    // Reopening is what shows rows appended since the last scan. The filter is on before
    // the table opens, so opening is the one pass that finds the first pending row
    // (switching it on afterwards and then moving to the first row read the file twice).
    queue_.close();
    queue_.setFilter(kFiltroPendentes);
    queue_.setFiltered(true);
    queue_.open();
}

bool Dispatcher::findPendingRow() {
    if (!quiet_.mustScan()) return false;  // unchanged since a scan found nothing to send
    reopenQueue();
    quiet_.scanned(!queue_.isEmpty());
    return !queue_.isEmpty();
}

void Dispatcher::tick(bool singleMessage) {
    if (!instanceIsOpen()) {
        hooks_.notConnected();
        return;
    }
    bool pending = false;
    try {
        pending = findPendingRow();
    } catch (const store::LockedError& busy) {
        logLockedQueue(busy.what());
        return;
    }
    if (!pending) return;
    std::optional<HeldRow> held;
    try {
        held.emplace(queue_);
    } catch (const store::LockedError&) {
        // Someone is changing the row, or another copy is sending it: a later tick
        // finds it again if it is still pending.
        logLockedRow(queue_.recNo());
        return;
    }
    queue_.refresh();
    if (queue_.fieldText("STATUS") == "E") return;  // another copy sent it meanwhile
    if (singleMessage) hooks_.showWaitingPage();

    QueuedRow row;
    row.record = queue_.recNo();
    row.whatsapp = queue_.fieldText("WHATSAPP");
    row.msgdoc = queue_.fieldText("MSGDOC");
    row.pathDoc = queue_.fieldText("PATH_DOC");
    const bool document = !row.pathDoc.empty();

    std::string messageId;
    std::exception_ptr sendFailure;
    try {
        messageId = document
                        ? client_.EnviarMensagemDeMidia(row.whatsapp, "", row.msgdoc, row.pathDoc)
                        : client_.EnviarMensagemDeTexto(row.whatsapp, row.msgdoc);
    } catch (...) {
        sendFailure = std::current_exception();
    }
    if (!sendFailure && messageId.empty()) {
        // An answer without a message id does not say the message went out: the row
        // counts as failed, so its document is kept and the error is reported.
        sendFailure = std::make_exception_ptr(evolution::LookupError("key"));
    }
    const std::string number = client_.NormalizarNumero(row.whatsapp);
    const bool sent = !sendFailure;
    logHandledRow(row.record, document, number, sent ? messageId : describe(sendFailure), !sent,
                  row.pathDoc);

    finishRow(queue_, row.pathDoc, sent, singleMessage, timings_, hooks_);
    if (sendFailure) std::rethrow_exception(sendFailure);
}

}  // namespace app
