#include "resend.h"

#include <filesystem>

#include "delivery_status.h"
#include "store/path_text.h"

namespace app {

bool mayResend(const DeliveryRow& row) {
    return row.refused() || (row.words == kNotDeliveredWords && !delivered(row.status));
}

Resent resendRow(store::Table& queue, const DeliveryRow& row) {
    queue.close();
    queue.setFiltered(false);
    queue.open();
    if (!queue.goTo(row.docenvRecord) || queue.fieldText("WHATSAPP") != row.given) {
        return {0, "a linha " + std::to_string(row.docenvRecord) +
                       " da fila mudou ou foi apagada; nada foi reenviado"};
    }
    const std::string whatsapp = queue.fieldText("WHATSAPP");
    const std::string msgdoc = queue.fieldText("MSGDOC");
    const std::string pathDoc = queue.fieldText("PATH_DOC");
    std::error_code error;
    if (!pathDoc.empty() &&
        !std::filesystem::is_regular_file(store::pathFromUtf8(pathDoc), error)) {
        return {0, "o documento " + pathDoc + " não existe mais; nada foi reenviado"};
    }
    queue.append();
    try {
        queue.setFieldText("STATUS", "");
        queue.setFieldText("WHATSAPP", whatsapp);
        queue.setFieldText("MSGDOC", msgdoc);
        queue.setFieldText("PATH_DOC", pathDoc);
        queue.post();
    } catch (...) {
        queue.cancel();
        throw;
    }
    return {queue.recNo(), {}};
}

}  // namespace app
