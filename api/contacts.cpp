// The contact side of the instance: the contact list, one contact's profile,
// and which numbers have WhatsApp.
#include <initializer_list>
#include <string_view>

#include "client.h"
#include "errors.h"
#include "request.h"

namespace evolution {

namespace {

constexpr const char* kProfileFailure = "Erro ao obter dados do contato: ";
constexpr const char* kCheckFailure = "Erro ao verificar número: ";
constexpr const char* kNotJson = "Resposta inválida do servidor.";
// Sent as the profile route always has been; installations may filter on it.
constexpr const char* kProfileUserAgent = "insomnia/2023.5.8";

// The first of `names` present decides, even when it is null (then empty):
// the server names the same thing differently by version, never both ways
// with different meanings.
std::string firstPresentText(const JsonValue& object,
                             std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (const JsonValue* member = object.find(name)) {
            // Null ends the search just as a text does: {"pushName": null, "name": "Ana"} read
            // with those two names gives "", not "Ana".
            return member->isNull() ? std::string() : valueText(*member);
        }
    }
    return {};
}

// A person's JID becomes the bare number; groups and other domains stay whole.
std::string withoutUserSuffix(std::string id) {
    if (!id.ends_with(kUserJidSuffix)) return id;
    // The ending decides whether anything is removed, but then every occurrence goes, so an id
    // carrying the suffix twice still comes out bare.
    for (std::size_t at; (at = id.find(kUserJidSuffix)) != std::string::npos;) {
        id.erase(at, kUserJidSuffix.size());
    }
    return id;
}

// Each field is looked up under several names, the preferred one first. Nothing here or in
// ObterContatos catches an exception, so one unreadable element ends the whole call before the
// event is raised.
TContato readContact(const JsonValue& element) {
    requireKind(element, JsonValue::Kind::Object, "contato");
    TContato contact;
    contact.fone =
        withoutUserSuffix(firstPresentText(element, {"remoteJid", "jid", "number", "id"}));
    contact.Nome = firstPresentText(element, {"pushName", "name"});
    contact.foto = firstPresentText(element, {"profilePicUrl", "profilePictureUrl"});
    return contact;
}

// The name is read last, so when it is the part that fails, fone and foto are already filled.
void readProfile(const JsonValue& profile, TContato& contact, bool withName) {
    contact.fone = requiredText(&profile, "wuid");
    contact.foto = requiredText(&profile, "picture");
    if (withName) contact.Nome = requiredText(&profile, "name");
}

// Split at every comma, keeping empty pieces; no pieces at all for "".
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    // "1,,2," yields "1", "", "2" and, from the push after the loop, a final "".
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos;) {
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

// Sends an empty "where" object, so no filter is set from this side. The list leaves only through
// the event; without a handler the request is still made and the answer still read. Failures reach
// the caller as exceptions, unlike in the two methods below.
void TApiVaVovazo::ObterContatos() {
    const JsonValue body = JsonValue::object({{"where", JsonValue::object()}});
    const auto answer = performJson(
        s_, jsonRequest("POST", instancePath(s_, "/chat/findContacts/"), KeyKind::Instance, body));
    const JsonValue& list = requireArray(answer);
    TContatos contacts;
    contacts.reserve(list.items().size());
    for (const JsonValue& element : list.items()) contacts.push_back(readContact(element));
    if (OnObterContatos) OnObterContatos(*this, contacts);
}

// Failures of the exchange or of reading the answer end up in ErroMsg. An empty contact together
// with an empty ErroMsg means the server returned no profile.
TContato TApiVaVovazo::ObterDadosContato(const std::string& ContactID, std::string& ErroMsg) {
    ErroMsg.clear();
    TContato contact;
    const JsonValue body = JsonValue::object(
        {{"number", JsonValue::string(NormalizarNumero(ContactID) + std::string(kUserJidSuffix))}});
    try {
        Request request =
            jsonRequest("POST", instancePath(s_, "/chat/fetchProfile/"), KeyKind::Instance, body);
        request.headers.push_back({"User-Agent", kProfileUserAgent});
        const auto answer = performJson(s_, request);
        const JsonValue* profile = objectOrNothing(answer);
        if (!profile || profile->members().empty()) return contact;
        // A profile without a name is still a profile.
        try {
            readProfile(*profile, contact, true);
        } catch (const ApiError&) {
            // Reads the number and picture again without asking for a name. If one of those was
            // the real cause, this second read throws too and the outer handlers report it.
            readProfile(*profile, contact, false);
        }
    } catch (const ProtocolError& e) {
        // This handler must stay ahead of the general one: ProtocolError is also a std::exception,
        // and what() would give only the status line instead of the server's own explanation in
        // the body.
        ErroMsg = kProfileFailure + e.errorBody();
    } catch (const std::exception& e) {
        ErroMsg = kProfileFailure + std::string(e.what());
    }
    return contact;
}

std::optional<JsonValue> TApiVaVovazo::ExistWhats(const std::string& Numeros,
                                                  std::string& ErroMsg) {
    ErroMsg.clear();
    std::optional<JsonValue> result;
    JsonValue numbers = JsonValue::array();
    // Pieces are sent in the order given and empty ones are not dropped. An empty Numeros gives an
    // empty array, which is still posted.
    for (const std::string& piece : splitAtCommas(Numeros)) {
        numbers.push(JsonValue::string(NormalizarNumero(piece)));
    }
    const JsonValue body = JsonValue::object({{"numbers", std::move(numbers)}});
    try {
        const auto answer =
            performJson(s_, jsonRequest("POST", instancePath(s_, "/chat/whatsappNumbers/"),
                                        KeyKind::Instance, body));
        // An answer that is not JSON arrives as an empty optional rather than an exception, so it
        // needs its own message; the result stays without a value.
        if (!answer) {
            ErroMsg = kNotJson;
            return result;
        }
        const JsonValue& checks = requireArray(answer);
        // From here the result has a value, so an empty array means the server listed no numbers,
        // while no value means the check itself failed. Elements are copied over one by one in the
        // server's order.
        result = JsonValue::array();
        for (const JsonValue& check : checks.items()) {
            result->push(requireKind(check, JsonValue::Kind::Object, "número"));
        }
    } catch (const ProtocolError& e) {
        ErroMsg = kCheckFailure + e.errorBody();
    } catch (const std::exception& e) {
        ErroMsg = kCheckFailure + std::string(e.what());
    }
    return result;
}

}  // namespace evolution
