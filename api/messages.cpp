// Text and media sends, and the delivery status of a sent message.
#include "messages.h"

#include "base64.h"
#include "client.h"
#include "media.h"
#include "message_status.h"
#include "request.h"
#include "worker.h"

namespace evolution {

namespace {

// Long enough for WhatsApp to show "typing", whatever the text.
constexpr std::int64_t kSendDelayMs = 1200;

// V1 wraps the text and the delay in objects of their own; any other dialect gets them flat beside
// the number. Callers turn Unknown away first, so the flat form stands for V2.
JsonValue textBody(TVersionOption dialect, const std::string& number, const std::string& text) {
    if (dialect == TVersionOption::V1) {
        return JsonValue::object({
            {"number", JsonValue::string(number)},
            {"textMessage", JsonValue::object({{"text", JsonValue::string(text)}})},
            {"options", JsonValue::object({{"delay", JsonValue::integer(kSendDelayMs)}})},
        });
    }
    return JsonValue::object({
        {"number", JsonValue::string(number)},
        {"text", JsonValue::string(text)},
        {"delay", JsonValue::integer(kSendDelayMs)},
    });
}

// What a media body carries besides the media itself.
struct MediaFields {
    // Already normalised by the caller; mediaBody writes it as it stands.
    std::string number;
    std::string mediaType;
    std::string fileName;
    std::string caption;
    std::optional<std::string> mimeType;  // only the file send has one, in V2
    std::string media;                    // base64; empty when streamed in later
};

// The media body; "media" is always its last member, so that a large content
// can be streamed in its place.
JsonValue mediaBody(TVersionOption dialect, const MediaFields& f) {
    // The V1 body has no place for a MIME type, so mimeType is ignored here even if it is set.
    if (dialect == TVersionOption::V1) {
        return JsonValue::object({
            {"number", JsonValue::string(f.number)},
            {"options", JsonValue::object({{"delay", JsonValue::integer(kSendDelayMs)},
                                           {"presence", JsonValue::string("composing")}})},
            {"mediaMessage", JsonValue::object({{"mediatype", JsonValue::string(f.mediaType)},
                                                {"fileName", JsonValue::string(f.fileName)},
                                                {"caption", JsonValue::string(f.caption)},
                                                {"media", JsonValue::string(f.media)}})},
        });
    }
    JsonValue body = JsonValue::object(
        {{"number", JsonValue::string(f.number)}, {"mediatype", JsonValue::string(f.mediaType)}});
    // The branches also differ in the order of caption and fileName. What matters to the streamed
    // send is that neither adds anything after "media".
    if (f.mimeType) {
        body.add("mimetype", JsonValue::string(*f.mimeType))
            .add("caption", JsonValue::string(f.caption))
            .add("fileName", JsonValue::string(f.fileName));
    } else {
        body.add("fileName", JsonValue::string(f.fileName))
            .add("caption", JsonValue::string(f.caption));
    }
    return body.add("media", JsonValue::string(f.media));
}

// The "media" string inside a body made by mediaBody.
const JsonValue& mediaMember(const JsonValue& body) {
    // V1 nests the media in "mediaMessage", V2 keeps it at the top level. The result is
    // dereferenced without a test, which holds because both forms of mediaBody add "media". The
    // reference points into the body and marks the exact place where the JSON text is split.
    const JsonValue* holder = body.find("mediaMessage");
    return *(holder ? holder : &body)->find("media");
}

}  // namespace

std::string readMessageId(const std::optional<JsonValue>& answer) {
    std::string remoteJid;
    return readMessageId(answer, remoteJid);
}

// The server's own rule for the number decides the JID, which is not always the number as
// written.
std::string readMessageId(const std::optional<JsonValue>& answer, std::string& remoteJid) {
    remoteJid.clear();
    const JsonValue* key = optionalMember(objectOrNothing(answer), "key");
    if (!key || !key->isObject()) return {};
    if (const JsonValue* jid = optionalMember(key, "remoteJid"); jid && jid->isString())
        remoteJid = jid->text();
    return requiredText(key, "id");
}

std::string TApiVaVovazo::EnviarMensagemDeTexto(const std::string& NumeroTelefone,
                                                const std::string& Mensagem) {
    if (s_.VersionAPI == TVersionOption::Unknown) return {};
    const JsonValue body = textBody(s_.VersionAPI, NormalizarNumero(NumeroTelefone), Mensagem);
    return readMessageId(performJson(s_, jsonRequest("POST", instancePath(s_, "/message/sendText/"),
                                                     KeyKind::Instance, body)),
                         lastRemoteJid_);
}

std::string TApiVaVovazo::EnviarMensagemDeMidia(const std::string& NumeroTelefone,
                                                const std::string& /*Mensagem*/,
                                                const std::string& MediaCaption,
                                                const std::string& caminho_arquivo) {
    if (s_.VersionAPI == TVersionOption::Unknown) return {};
    MediaFields fields;
    fields.number = NormalizarNumero(NumeroTelefone);
    fields.mediaType = ObterTipoMidia(caminho_arquivo);
    fields.fileName = std::string(lastPathComponent(caminho_arquivo));
    fields.caption = MediaCaption;
    if (s_.VersionAPI == TVersionOption::V2) fields.mimeType = ObterMimeType(fields.fileName);
    // A missing file is sent as empty media; the server decides what follows.
    const std::string content = readFileIfExists(caminho_arquivo).value_or("");

    // The file is held once; its base64 is made while the body is sent.
    const JsonValue body = mediaBody(s_.VersionAPI, fields);
    Base64JsonBody stream(writeJsonAround(body, mediaMember(body)), content);
    Request request =
        makeRequest("POST", instancePath(s_, "/message/sendMedia/"), KeyKind::Instance);
    request.stream = &stream;
    return readMessageId(performJson(s_, request), lastRemoteJid_);
}

std::string TApiVaVovazo::EnviarMensagemDeBase64(const std::string& NumeroTelefone,
                                                 const std::string& MediaCaption,
                                                 const std::string& base64,
                                                 const std::string& tipoArquivo,
                                                 const std::string& nomeArquivo) {
    if (s_.VersionAPI == TVersionOption::Unknown) return {};
    MediaFields fields;
    fields.number = NormalizarNumero(NumeroTelefone);
    fields.mediaType = tipoArquivo;
    fields.fileName = nomeArquivo;
    fields.caption = MediaCaption;
    fields.media = LimparBase64(base64);
    const JsonValue body = mediaBody(s_.VersionAPI, fields);
    return readMessageId(
        performJson(s_, jsonRequest("POST", instancePath(s_, "/message/sendMedia/"),
                                    KeyKind::Instance, body)),
        lastRemoteJid_);
}

// By the message's id alone, over every page: see message_status.h. `NumeroContato` is not
// needed to find the message (the server's JID for it may differ from the number).
std::string TApiVaVovazo::StatusDaMensagem(const std::string& idMensagem,
                                           const std::string& /*NumeroContato*/) {
    return furthestStatus(messageStatuses(s_, idMensagem));
}

}  // namespace evolution
