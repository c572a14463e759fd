// Instance lifecycle: create, settings, state, QR code, logout, restart,
// delete, and the server's version (which picks the dialect).
#include "client.h"
#include "errors.h"
#include "request.h"
#include "worker.h"

namespace evolution {

namespace {

// Three texts for callers. The first is used whole when a settings answer holds no JSON, the other
// two are prefixes that get a detail appended.
constexpr const char* kInvalidJson = "Resposta JSON inválida recebida.";
constexpr const char* kSettingsFailure = "Erro ao criar a instância: ";
constexpr const char* kUnknownVersion = "Versão desconhecida: ";

// The settings body's member names, in the order they are sent: the 1.x line takes
// snake_case, the 2.x line refuses anything but camelCase.
struct SettingsNames {
    // One pointer per settings member, so AlterarPropriedadesInstancia writes its body once and
    // takes the spelling from the set it picked. The two constants below fill these by position,
    // so a field added or moved here must be added or moved in both.
    const char* rejectCall;
    const char* groupsIgnore;
    const char* alwaysOnline;
    const char* readMessages;
    const char* readStatus;
    const char* syncFullHistory;
    const char* msgCall;
};
constexpr SettingsNames kSettingsNames1x{"reject_call",   "groups_ignore", "always_online",
                                         "read_messages", "read_status",   "sync_full_history",
                                         "msg_call"};
constexpr SettingsNames kSettingsNames2x{"rejectCall",   "groupsIgnore", "alwaysOnline",
                                         "readMessages", "readStatus",   "syncFullHistory",
                                         "msgCall"};

// Body for CriarInstancia. The key sent as "token" is the one held so far; the key in the answer
// later replaces it in the settings. Unlike the settings body, the member names here are fixed and
// do not depend on VersionAPI.
JsonValue creationBody(const ClientSettings& s) {
    JsonValue body = JsonValue::object({
        {"instanceName", JsonValue::string(s.NomeInstancia)},
        {"token", JsonValue::string(s.ChaveApi)},
        {"integration", JsonValue::string("WHATSAPP-BAILEYS")},
        {"qrcode", JsonValue::boolean(true)},
        {"reject_call", JsonValue::boolean(false)},
        {"groupsIgnore", JsonValue::boolean(true)},
        {"alwaysOnline", JsonValue::boolean(false)},
        {"readMessages", JsonValue::boolean(false)},
        {"readStatus", JsonValue::boolean(false)},
        {"syncFullHistory", JsonValue::boolean(false)},
    });
    // The Typebot members go in as a block: with the address but no name, or the name but no
    // address, none of the seven is sent.
    if (!s.UrlTypeBot.empty() && !s.NomeTypeBot.empty()) {
        body.add("typebot_url", JsonValue::string(s.UrlTypeBot))
            .add("typebot", JsonValue::string(s.NomeTypeBot))
            .add("typebot_expire", JsonValue::integer(60))
            .add("typebot_keyword_finish", JsonValue::string("#SAIR"))
            .add("typebot_delay_message", JsonValue::integer(1000))
            .add("typebot_unknown_message", JsonValue::string(s.MensagemNaoReconhecida))
            .add("typebot_listening_from_me", JsonValue::boolean(false));
    }
    return body;
}

// The creation answer as a record; nothing when it lacks the instance or the key.
std::optional<TInstanceResponse> readCreation(const std::optional<JsonValue>& answer) {
    const JsonValue* object = objectOrNothing(answer);
    const JsonValue* instance = optionalMember(object, "instance");
    // Without an "instance" object there is no record to fill, which CriarInstancia turns into a
    // plain false.
    if (!instance || !instance->isObject()) return std::nullopt;
    TInstanceResponse created;
    created.InstanceName = requiredValueText(instance, "instanceName");
    created.Status = requiredValueText(instance, "status");
    // A missing instanceId is tolerated and becomes empty text, while name and status are read as
    // required.
    created.InstanceId = optionalValueText(instance, "instanceId").value_or("");
    // 1.x servers send {"apikey": key}, 2.x the key alone.
    const JsonValue* hash = optionalMember(object, "hash");
    // Both {"hash": {"apikey": "abc"}} and {"hash": "abc"} end as ApiKey "abc". The shape of the
    // answer decides here, not VersionAPI, so creation works before the server's version has been
    // read.
    if (hash && hash->isObject()) {
        created.ApiKey = requiredValueText(hash, "apikey");
    } else if (hash && hash->isString()) {
        created.ApiKey = valueText(*hash);
    } else {
        // A created instance without a key in either shape counts as not created, because
        // CriarInstancia would otherwise overwrite the held key with an empty one.
        return std::nullopt;
    }
    return created;
}

// Logout, restart and delete succeed on exactly 200, whatever the body.
bool answersOk(const ClientSettings& settings, const Request& request) {
    // A 201 or 204 also gives false. An ApiError is folded into the same false, so callers cannot
    // tell a refusal from a failed request; other exception types still pass through.
    try {
        return perform(settings, request).status == 200;
    } catch (const ApiError&) {
        return false;
    }
}

// Runs on the worker started by ObterQrCode. It works from the settings it is given and does not
// touch the client object; the result reaches the client through the second function passed to
// startWorker.
std::string fetchQrCode(const ClientSettings& settings) {
    const auto answer = performJson(
        settings,
        makeRequest("GET", instancePath(settings, "/instance/connect/"), KeyKind::Instance));
    return requiredText(objectOrNothing(answer), "base64");
}

TInstanceStatus fetchState(const ClientSettings& settings) {
    const auto answer = performJson(
        settings, makeRequest("GET", instancePath(settings, "/instance/connectionState/"),
                              KeyKind::Instance));
    const JsonValue& instance = requiredObject(objectOrNothing(answer), "instance");
    TInstanceStatus status;
    status.InstanceName = requiredText(&instance, "instanceName");
    status.State = requiredText(&instance, "state");
    return status;
}

// The count as a number, when the server sent one that reads as an integer.
int countOf(const JsonValue* answer) {
    const std::optional<std::string> text = optionalValueText(answer, "count");
    if (!text) return -1;
    try {
        return std::stoi(*text);
    } catch (const std::exception&) {
        return -1;
    }
}

// Every answer is read for what it holds: a code, no code yet, or the state of an
// instance that needs none.
TQrCodeLeitura fetchQrReading(const ClientSettings& settings) {
    const auto answer = performJson(
        settings,
        makeRequest("GET", instancePath(settings, "/instance/connect/"), KeyKind::Instance));
    const JsonValue& object = requireObject(answer);
    TQrCodeLeitura reading;
    const JsonValue* base64 = optionalMember(&object, "base64");
    if (base64 && base64->isString()) reading.Base64 = base64->text();
    reading.Count = countOf(&object);
    const JsonValue* instance = optionalMember(&object, "instance");
    if (instance && instance->isObject()) {
        reading.State = optionalValueText(instance, "state").value_or("");
    }
    return reading;
}

}  // namespace

bool TApiVaVovazo::CriarInstancia(std::string& ErrorMsg) {
    // The false result is the only report: start-up relies on a refused
    // (already existing) name staying silent.
    ErrorMsg.clear();
    createFailure_ = nullptr;
    if (s_.NomeInstancia.empty()) return false;
    std::optional<TInstanceResponse> created;
    try {
        created = readCreation(performJson(
            s_, jsonRequest("POST", "/instance/create", KeyKind::Global, creationBody(s_))));
    } catch (const ApiError&) {
        createFailure_ = std::current_exception();
        return false;
    }
    if (!created) return false;
    s_.ChaveApi = created->ApiKey;
    if (OnCriarInstancia) OnCriarInstancia(*this, *created);
    return true;
}

bool TApiVaVovazo::AlterarPropriedadesInstancia(bool rejeitarLigacao, bool ignorarGrupos,
                                                bool sempreOnline, bool lerMensagens,
                                                bool lerStatus,
                                                const std::string& mensagemRejeitaLigacao,
                                                std::string& ErrorMsg) {
    ErrorMsg.clear();
    // Only V2 gets camelCase; an Unknown server is addressed in the 1.x spelling.
    // ReiniciarInstancia makes the opposite choice for Unknown.
    const SettingsNames& n =
        s_.VersionAPI == TVersionOption::V2 ? kSettingsNames2x : kSettingsNames1x;
    // All seven members are sent on each call, so there is no partial update: the caller must pass
    // the values it wants to keep as well. History sync has no parameter and is sent as false.
    const JsonValue body = JsonValue::object({
        {n.rejectCall, JsonValue::boolean(rejeitarLigacao)},
        {n.groupsIgnore, JsonValue::boolean(ignorarGrupos)},
        {n.alwaysOnline, JsonValue::boolean(sempreOnline)},
        {n.readMessages, JsonValue::boolean(lerMensagens)},
        {n.readStatus, JsonValue::boolean(lerStatus)},
        {n.syncFullHistory, JsonValue::boolean(false)},
        {n.msgCall, JsonValue::string(mensagemRejeitaLigacao)},
    });
    try {
        const auto answer = performJson(
            s_, jsonRequest("POST", instancePath(s_, "/settings/set/"), KeyKind::Global, body));
        // No value means the answer was not JSON. This is handled apart from the exceptions below,
        // so its text carries no prefix.
        if (!answer) {
            ErrorMsg = kInvalidJson;
            return false;
        }
        // Called for its check alone: JSON of another kind, such as an array, ends in a handler
        // instead of counting as success.
        requireObject(answer);
        return true;
    } catch (const ProtocolError& e) {
        // A ProtocolError carries the server's own body. The first message found in it is shown;
        // when there is none, the raw body stands in, so the caller still sees what the server
        // said.
        ErrorMsg = firstServerMessage(e.errorBody()).value_or(e.errorBody());
    } catch (const ApiError& e) {
        ErrorMsg = kSettingsFailure + std::string(e.what());
    }
    // Reached only from the two handlers, with ErrorMsg already set.
    return false;
}

TInstanceStatus TApiVaVovazo::StatusInstancia() {
    // Every failure reaches the caller: the dispatcher must not mistake a
    // failed check for a state.
    return fetchState(s_);
}

void TApiVaVovazo::LerQrCode() {
    startReading<TQrCodeLeitura>(
        &fetchQrReading,
        [](TApiVaVovazo& self, const TQrCodeLeitura& reading, const std::string& Erro) {
            if (!self.OnLerQrCode) return;
            TQrCodeLeitura delivered = reading;
            delivered.Erro = Erro;
            self.OnLerQrCode(self, delivered);
        });
}

void TApiVaVovazo::LerStatusInstancia() {
    startReading<TInstanceStatus>(&fetchState, [](TApiVaVovazo& self, const TInstanceStatus& status,
                                                  const std::string& Erro) {
        if (self.OnLerStatusInstancia) self.OnLerStatusInstancia(self, status, Erro);
    });
}

void TApiVaVovazo::ObterQrCode() {
    // The client arrives as self, so the function captures nothing. An unset event drops the QR
    // code quietly.
    startWorker<std::string>(&fetchQrCode, [](TApiVaVovazo& self, const std::string& qrCode) {
        if (self.OnObterQrCode) self.OnObterQrCode(self, qrCode);
    });
}

bool TApiVaVovazo::DeletarInstancia(const std::string& nomeInstancia) {
    // The name comes from the caller and need not be the configured instance, hence no
    // instancePath here. It is encoded because a slash or a blank in it would otherwise change the
    // path.
    return answersOk(s_, makeRequest("DELETE", "/instance/delete/" + percentEncode(nomeInstancia),
                                     KeyKind::Global));
}

bool TApiVaVovazo::DeslogarInstancia() {
    return answersOk(s_,
                     makeRequest("DELETE", instancePath(s_, "/instance/logout/"), KeyKind::Global));
}

bool TApiVaVovazo::ReiniciarInstancia() {
    // 1.x servers restart on PUT, 2.x on POST; an unknown server gets the newer form.
    const char* method = s_.VersionAPI == TVersionOption::V1 ? "PUT" : "POST";
    return answersOk(s_,
                     makeRequest(method, instancePath(s_, "/instance/restart/"), KeyKind::Global));
}

std::optional<std::string> TApiVaVovazo::LerVersaoServidor() {
    // An empty path asks the server's root, which reports the version. This method leaves
    // VersionAPI alone; ObterVersaoServidor is the one that stores the dialect.
    const auto answer = performJson(s_, makeRequest("GET", "", KeyKind::Instance));
    if (!answer) return std::nullopt;
    return requiredText(objectOrNothing(answer), "version");
}

// Returns text for display and sets VersionAPI as a side effect. The text may be a version, an
// unknown-version notice, an error or empty, so code that needs the dialect should look at
// VersionAPI instead.
std::string TApiVaVovazo::ObterVersaoServidor() {
    try {
        const std::optional<std::string> version = LerVersaoServidor();
        // An answer that is not JSON gives empty text and keeps the dialect known so far, whereas
        // an ApiError resets it to Unknown.
        if (!version) return {};
        s_.VersionAPI = VersionOfServer(*version);
        if (s_.VersionAPI == TVersionOption::Unknown) return kUnknownVersion + *version;
        return *version;
    } catch (const ApiError& e) {
        s_.VersionAPI = TVersionOption::Unknown;
        return "Erro: " + std::string(e.what());
    }
}

TVersionOption VersionOfServer(const std::string& version) {
    // The first character alone decides: "10.0" is still read as the 1.x line.
    if (!version.empty() && version[0] == '2') return TVersionOption::V2;
    // "1.8.2" gives V1 and "2.1.0" gives V2. "v2.1.0" and empty text give Unknown, since no prefix
    // is skipped.
    if (!version.empty() && version[0] == '1') return TVersionOption::V1;
    return TVersionOption::Unknown;
}

}  // namespace evolution
