/*
 * Converts the client's records to JSON by listing, for each record type, the member names and the
 * fields behind them. objectOf walks such a list and jsonOf picks the JSON type from the C++ type
 * of each field; arrayOf repeats a conversion over a list. Records that carry an instance key are
 * first built with the key in plain text and then passed through hideKey, so a new conversion with
 * an ApiKey needs that step too.
 */
#include "records_json.h"

#include <cstdint>
#include <utility>

namespace cli {

using evolution::JsonValue;

namespace {

// The overload follows the field's type. Do not feed these a `const char*`: it would convert to
// bool before std::string and print as true.
JsonValue jsonOf(const std::string& text) { return JsonValue::string(text); }
JsonValue jsonOf(bool flag) { return JsonValue::boolean(flag); }
JsonValue jsonOf(std::int64_t number) { return JsonValue::integer(number); }
// Without this overload a 32-bit field would be ambiguous, as its conversions to bool and to 64
// bits rank equally.
JsonValue jsonOf(std::int32_t number) { return JsonValue::integer(number); }

// One member: its name and the field it shows.
template <class Record, class Type>
struct Field {
    const char* name;
    // A pointer to member names the field without tying it to an object; objectOf applies it to
    // the record at hand.
    Type Record::*member;
};
// Lets the lists below write Field{"State", &S::State} and have both template arguments deduced
// from the member pointer.
template <class Record, class Type>
Field(const char*, Type Record::*) -> Field<Record, Type>;

// The fold over the comma operator runs left to right, so members appear in the order listed. A
// status listed as InstanceName, State gives an object with InstanceName first.
template <class Record, class... Types>
JsonValue objectOf(const Record& record, const Field<Record, Types>&... fields) {
    JsonValue object = JsonValue::object();
    (object.add(fields.name, jsonOf(record.*(fields.member))), ...);
    return object;
}

// Keeps the order of the items; an empty list gives an empty array, not null.
template <class Item>
JsonValue arrayOf(const std::vector<Item>& items, JsonValue (*convert)(const Item&)) {
    JsonValue array = JsonValue::array();
    for (const Item& item : items) array.push(convert(item));
    return array;
}

// Rebuilds the object with its members in the same order, replacing only a non-empty ApiKey. An
// empty key stays empty, so the output still tells that there was none. Only direct members are
// examined: nested objects are copied as they are, and an array must be handled item by item.
void hideKey(JsonValue& object, Keys keys) {
    if (keys == Keys::Shown) return;
    JsonValue hidden = JsonValue::object();
    for (const auto& [name, value] : object.members()) {
        const bool secret = name == "ApiKey" && !value.text().empty();
        hidden.add(name, secret ? JsonValue::string(kHiddenKey) : value);
    }
    // Replaced only after the loop, which still reads the members of the old object.
    object = std::move(hidden);
}

JsonValue settingsJson(const evolution::TInstanceSettings& s) {
    using S = evolution::TInstanceSettings;
    return objectOf(s, Field{"RejectCall", &S::RejectCall}, Field{"MsgCall", &S::MsgCall},
                    Field{"GroupsIgnore", &S::GroupsIgnore},
                    Field{"AlwaysOnline", &S::AlwaysOnline},
                    Field{"ReadMessages", &S::ReadMessages}, Field{"ReadStatus", &S::ReadStatus},
                    Field{"SyncFullHistory", &S::SyncFullHistory},
                    Field{"CreatedAt", &S::CreatedAt}, Field{"UpdatedAt", &S::UpdatedAt});
}

JsonValue countJson(const evolution::TInstanceCount& c) {
    using C = evolution::TInstanceCount;
    return objectOf(c, Field{"MessageCount", &C::MessageCount},
                    Field{"ContactCount", &C::ContactCount}, Field{"ChatCount", &C::ChatCount});
}

// The result holds ApiKey in plain text, so the caller must apply hideKey before passing it on.
// Settings and Count are nested objects, added after the flat fields.
JsonValue detailJson(const evolution::TInstanceDetail& d) {
    using D = evolution::TInstanceDetail;
    JsonValue object = objectOf(
        d, Field{"InstanceName", &D::InstanceName}, Field{"InstanceId", &D::InstanceId},
        Field{"Integration", &D::Integration}, Field{"Owner", &D::Owner},
        Field{"PhoneNumber", &D::PhoneNumber}, Field{"ProfileName", &D::ProfileName},
        Field{"ProfilePictureUrl", &D::ProfilePictureUrl},
        Field{"ProfileStatus", &D::ProfileStatus}, Field{"Status", &D::Status},
        Field{"ServerUrl", &D::ServerUrl}, Field{"ApiKey", &D::ApiKey},
        Field{"WebhookWaBusiness", &D::WebhookWaBusiness}, Field{"ClientName", &D::ClientName},
        Field{"ConnectionStatus", &D::ConnectionStatus},
        Field{"DisconnectionReasonCode", &D::DisconnectionReasonCode},
        Field{"DisconnectionObject", &D::DisconnectionObject});
    object.add("Settings", settingsJson(d.Settings));
    object.add("Count", countJson(d.Count));
    return object;
}

JsonValue groupJson(const evolution::TGrupo& g) {
    using G = evolution::TGrupo;
    return objectOf(g, Field{"ID", &G::ID}, Field{"Subject", &G::Subject},
                    Field{"SubjectOwner", &G::SubjectOwner}, Field{"SubjectTime", &G::SubjectTime},
                    Field{"Creation", &G::Creation}, Field{"Owner", &G::Owner},
                    Field{"Desc", &G::Desc}, Field{"DescId", &G::DescId},
                    Field{"Restrict", &G::Restrict}, Field{"Announce", &G::Announce});
}

JsonValue memberJson(const evolution::TGrupoMembro& m) {
    using M = evolution::TGrupoMembro;
    return objectOf(m, Field{"ID", &M::ID}, Field{"Admin", &M::Admin});
}

}  // namespace

JsonValue toJson(const evolution::TInstanceStatus& status) {
    using S = evolution::TInstanceStatus;
    return objectOf(status, Field{"InstanceName", &S::InstanceName}, Field{"State", &S::State});
}

JsonValue toJson(const evolution::TInstanceResponse& response, Keys keys) {
    using R = evolution::TInstanceResponse;
    JsonValue object =
        objectOf(response, Field{"InstanceName", &R::InstanceName}, Field{"Status", &R::Status},
                 Field{"ApiKey", &R::ApiKey}, Field{"InstanceId", &R::InstanceId});
    hideKey(object, keys);
    return object;
}

// The key is hidden on each object before it joins the array, because hideKey does not look inside
// arrays.
JsonValue toJson(const evolution::TInstances& instances, Keys keys) {
    JsonValue array = JsonValue::array();
    for (const evolution::TInstanceDetail& detail : instances) {
        JsonValue object = detailJson(detail);
        hideKey(object, keys);
        array.push(std::move(object));
    }
    return array;
}

JsonValue toJson(const evolution::TContato& contact) {
    using C = evolution::TContato;
    return objectOf(contact, Field{"fone", &C::fone}, Field{"Nome", &C::Nome},
                    Field{"foto", &C::foto});
}

JsonValue toJson(const evolution::TContatos& contacts) {
    // Naming the item type makes the parameter a pointer to a function taking one contact, which
    // selects that toJson overload and not this one.
    return arrayOf<evolution::TContato>(contacts, toJson);
}

JsonValue toJson(const evolution::TGrupos& groups) { return arrayOf(groups, groupJson); }

JsonValue toJson(const evolution::TGrupoMembros& members) { return arrayOf(members, memberJson); }

// Only the picture's addresses and file path are listed here; no image data is read.
JsonValue toJson(const evolution::TFotoPerfilResponse& picture) {
    using P = evolution::TFotoPerfilResponse;
    return objectOf(picture, Field{"WUID", &P::WUID},
                    Field{"ProfilePictureURL", &P::ProfilePictureURL},
                    Field{"Filepath", &P::Filepath});
}

}  // namespace cli
