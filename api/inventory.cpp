// Instance inventory: the list of every instance on the server and the
// details of the configured one. The list is read in both answer shapes at
// once (1.x wraps each instance in "instance", 2.x is flat with other names),
// since a server may be upgraded under a host that still says V1.
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "client.h"
#include "errors.h"
#include "instance_lookup.h"
#include "request.h"
#include "worker.h"

namespace evolution {

namespace {

// --- small readers -------------------------------------------------------------

// The first of `names` present in `object`, null or not; later names are not
// looked at.
const JsonValue* firstPresent(const JsonValue& object,
                              std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (const JsonValue* member = object.find(name)) return member;
    }
    return nullptr;
}

void takeValueText(std::string& field, const JsonValue* member) {
    if (member) field = valueText(*member);
}

// The member's value text when it is present and not null.
void takeUnlessNull(std::string& field, const JsonValue& object, std::string_view name) {
    const JsonValue* member = object.find(name);
    if (member && !member->isNull()) field = valueText(*member);
}

void takeFlag(bool& field, const JsonValue& object, std::string_view name) {
    if (const auto flag = optionalFlag(&object, name)) field = *flag;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A JSON number must be a 32-bit integer; anything else counts by its text,
// and a text that is no integer counts as 0.
std::int32_t readCounter(const JsonValue& value, std::string_view name) {
    if (!value.isNumber()) return parseInt32(valueText(value)).value_or(0);
    if (const auto number = parseInt32(value.text())) return *number;
    throw TypeError("Valor " + value.text() + " em \"" + std::string(name) +
                    "\" não é um inteiro de 32 bits");
}

void takeCounter(std::int32_t& field, const JsonValue& object, std::string_view name) {
    if (const JsonValue* member = object.find(name)) field = readCounter(*member, name);
}

// The part of a JID before the first "@"; empty when there is no "@".
std::string phoneOfJid(const std::string& jid) {
    const std::size_t at = jid.find('@');
    return at == std::string::npos ? std::string() : jid.substr(0, at);
}

const JsonValue* objectMember(const JsonValue& object, std::string_view name) {
    const JsonValue* member = object.find(name);
    return member && member->isObject() ? member : nullptr;
}

// --- the list -----------------------------------------------------------------------

TInstanceSettings readListedSettings(const JsonValue& s) {
    TInstanceSettings settings;
    takeFlag(settings.RejectCall, s, "rejectCall");
    takeUnlessNull(settings.MsgCall, s, "msgCall");
    takeFlag(settings.GroupsIgnore, s, "groupsIgnore");
    takeFlag(settings.AlwaysOnline, s, "alwaysOnline");
    takeFlag(settings.ReadMessages, s, "readMessages");
    takeFlag(settings.ReadStatus, s, "readStatus");
    takeFlag(settings.SyncFullHistory, s, "syncFullHistory");
    takeUnlessNull(settings.CreatedAt, s, "createdAt");
    takeUnlessNull(settings.UpdatedAt, s, "updatedAt");
    return settings;
}

TInstanceCount readListedCount(const JsonValue& c) {
    TInstanceCount count;
    takeCounter(count.MessageCount, c, "Message");
    takeCounter(count.ContactCount, c, "Contact");
    takeCounter(count.ChatCount, c, "Chat");
    return count;
}

std::string listedPhoneNumber(const JsonValue& o) {
    const JsonValue* owner = o.find("owner");
    if (!owner || owner->isNull()) owner = o.find("ownerJid");
    if (!owner || owner->isNull()) return {};
    return phoneOfJid(valueText(*owner));
}

TInstanceDetail readListedInstance(const JsonValue& element) {
    requireKind(element, JsonValue::Kind::Object, "instância");
    const JsonValue* wrapped = objectMember(element, "instance");
    const JsonValue& o = wrapped ? *wrapped : element;

    TInstanceDetail d;
    takeValueText(d.InstanceName, firstPresent(o, {"instanceName", "name"}));
    takeValueText(d.InstanceId, firstPresent(o, {"instanceId", "id"}));
    takeUnlessNull(d.Integration, o, "integration");
    takeUnlessNull(d.Owner, o, "profileName");
    d.PhoneNumber = listedPhoneNumber(o);
    takeUnlessNull(d.ProfilePictureUrl, o, "profilePicUrl");
    takeValueText(d.ApiKey, firstPresent(o, {"apikey", "token"}));
    takeUnlessNull(d.ClientName, o, "clientName");
    takeValueText(d.ConnectionStatus, firstPresent(o, {"status", "connectionStatus"}));
    takeUnlessNull(d.DisconnectionReasonCode, o, "disconnectionReasonCode");
    takeUnlessNull(d.DisconnectionObject, o, "disconnectionObject");
    const JsonValue* settings = objectMember(o, "settings");
    if (!settings) settings = objectMember(o, "Setting");
    if (settings) d.Settings = readListedSettings(*settings);
    if (const JsonValue* count = objectMember(o, "_count")) d.Count = readListedCount(*count);
    return d;
}

// --- the details ---------------------------------------------------------------------

// A member read as text, or empty when absent or not readable as text.
std::string textOrEmpty(const JsonValue& object, std::string_view name) {
    const JsonValue* member = object.find(name);
    if (!member || member->isObject() || member->isArray()) return {};
    return readText(*member, name);
}

TInstanceDetail readDetails(const JsonValue& instance) {
    TInstanceDetail d;
    d.InstanceName = textOrEmpty(instance, "instanceName");
    d.InstanceId = textOrEmpty(instance, "instanceId");
    d.Owner = textOrEmpty(instance, "owner");
    d.ProfileName = textOrEmpty(instance, "profileName");
    d.ProfilePictureUrl = textOrEmpty(instance, "profilePictureUrl");
    d.ProfileStatus = textOrEmpty(instance, "profileStatus");
    d.Status = textOrEmpty(instance, "status");
    d.ServerUrl = textOrEmpty(instance, "serverUrl");
    d.ApiKey = textOrEmpty(instance, "apikey");
    if (const JsonValue* integration = objectMember(instance, "integration")) {
        d.WebhookWaBusiness = textOrEmpty(*integration, "webhook_wa_business");
    }
    return d;
}

// 1.x answers the query with the instance itself, 2.x with a list; either way the
// instance is the one of that name.
TInstanceDetail fetchConnection(const ClientSettings& settings) {
    const auto answer = performJson(settings, makeRequest("GET",
                                                          "/instance/fetchInstances?instanceName=" +
                                                              percentEncode(settings.NomeInstancia),
                                                          KeyKind::Instance));
    std::vector<const JsonValue*> listed;
    if (answer && answer->isArray()) {
        for (const JsonValue& element : answer->items()) listed.push_back(&element);
    } else {
        listed.push_back(&requireObject(answer));
    }
    for (const JsonValue* element : listed) {
        TInstanceDetail detail = readListedInstance(*element);
        if (detail.InstanceName == settings.NomeInstancia) return detail;
    }
    throw ApiError("a instância \"" + settings.NomeInstancia + "\" não está na lista");
}

}  // namespace

void lookUpOwnInstance(const TApiVaVovazo& client) { fetchConnection(client.settings()); }

void TApiVaVovazo::LerDadosConexao() {
    startReading<TInstanceDetail>(
        &fetchConnection,
        [](TApiVaVovazo& self, const TInstanceDetail& instance, const std::string& Erro) {
            if (self.OnLerDadosConexao) self.OnLerDadosConexao(self, instance, Erro);
        });
}

void TApiVaVovazo::obterInstancias() {
    const auto answer =
        performJson(s_, makeRequest("GET", "/instance/fetchInstances", KeyKind::Global));
    const JsonValue& list = requireArray(answer);
    TInstances instances;
    instances.reserve(list.items().size());
    for (const JsonValue& element : list.items()) {
        instances.push_back(readListedInstance(element));
    }
    if (OnObterInstancias) OnObterInstancias(*this, instances);
}

void TApiVaVovazo::obterDadosInstancia() {
    const auto answer = performJson(
        s_, makeRequest("GET",
                        "/instance/fetchInstances?instanceName=" + percentEncode(s_.NomeInstancia),
                        KeyKind::Global));
    const JsonValue* instance = optionalMember(objectOrNothing(answer), "instance");
    if (!instance || !instance->isObject()) return;
    const TInstances instances{readDetails(*instance)};
    if (OnObterInstancias) OnObterInstancias(*this, instances);
}

}  // namespace evolution
