// One line of the record: one handled queue row, as the record's fields hold it.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct DeliveryRow {
    std::uint32_t recNo = 0;         // the line's number in the record (0: not written yet)
    std::uint32_t docenvRecord = 0;  // DOCENV_REC
    std::string given;               // NUMERO: WHATSAPP as the business application wrote it
    std::string sent;                // ENVIADO: the number as it went out
    bool document = false;           // TIPO: "texto" or "documento"
    std::string content;             // CONTEUDO: the text, or the document's file name
    std::string handledAt;           // TRATADO: local time, "yyyy-MM-dd HH:mm:ss"
    std::string messageId;           // MSG_ID: empty for a refused row
    std::string status;              // STATUS: the server's own word
    std::string words;               // SITUACAO: the same in words a person reads
    std::string changedAt;           // ALTERADO: the last change of STATUS or SITUACAO
    std::string reason;              // MOTIVO: why the row was refused, in words
    int looks = 0;                   // CONSULTAS: status requests made so far
    std::string instance;            // INSTANCIA: the instance that sent it
    std::string jid;                 // JID: the send answer's key.remoteJid
    std::string sentAt;              // ENVIADO_EM: when the send's answer came
    std::string deliveredAt;         // ENTREGUE: when DELIVERY_ACK (or more) was first seen
    std::string readAt;              // LIDA: when READ or PLAYED was first seen
    std::string caption;             // LEGENDA: a document's caption (its row's MSGDOC)
    std::string textSha;             // TEXTO_SHA: SHA-256 of the whole MSGDOC, in hex
    std::string docSha;              // DOC_SHA: SHA-256 of the document's bytes as sent
    std::uint32_t resentAs = 0;      // REENVIO: DOCENV record of the copy queued again
    std::string origin;              // ORIGEM: on a copy, MSG_ID (or "reg:N") of the original

    bool refused() const { return messageId.empty(); }
};

// The local time of `seconds` since 1970 as the record stores it, and back (0 when unreadable).
std::string recordTime(std::int64_t seconds);
std::int64_t recordSeconds(const std::string& time);

}  // namespace app
