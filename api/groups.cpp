// The groups of the instance (on a worker) and the members of one group.
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "client.h"
#include "errors.h"
#include "request.h"
#include "worker.h"

namespace evolution {

namespace {

constexpr const char* kMembersFailure = "Erro ao obter membros do grupo: ";

// How each member of a group lands in its record. A present member is taken
// as it is, null included ("null" in a text); only the kind decides.
struct TextRow {
    std::string_view key;
    std::string TGrupo::*field;
};
struct IntegerRow {
    std::string_view key;
    std::int64_t TGrupo::*field;
};
struct FlagRow {
    std::string_view key;
    bool TGrupo::*field;
};

constexpr std::array<TextRow, 6> kTextRows{{
    {"id", &TGrupo::ID},
    {"subject", &TGrupo::Subject},
    {"subjectOwner", &TGrupo::SubjectOwner},
    {"owner", &TGrupo::Owner},
    {"desc", &TGrupo::Desc},
    {"descId", &TGrupo::DescId},
}};
constexpr std::array<IntegerRow, 2> kIntegerRows{{
    {"subjectTime", &TGrupo::SubjectTime},
    {"creation", &TGrupo::Creation},
}};
constexpr std::array<FlagRow, 2> kFlagRows{{
    {"restrict", &TGrupo::Restrict},
    {"announce", &TGrupo::Announce},
}};

// A JSON number that must be a plain 64-bit integer: a fraction or an
// exponent would silently lose a timestamp, so it fails instead.
std::int64_t integerLiteral(const JsonValue& number, std::string_view name) {
    const std::string& text = number.text();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw TypeError("Valor " + text + " em \"" + std::string(name) +
                        "\" não é um inteiro de 64 bits");
    }
    return value;
}

TGrupo readGroup(const JsonValue& element) {
    requireKind(element, JsonValue::Kind::Object, "grupo");
    TGrupo group;
    for (const TextRow& row : kTextRows) {
        if (const JsonValue* member = element.find(row.key)) group.*row.field = valueText(*member);
    }
    for (const IntegerRow& row : kIntegerRows) {
        const JsonValue* member = element.find(row.key);
        if (member && member->isNumber()) group.*row.field = integerLiteral(*member, row.key);
    }
    for (const FlagRow& row : kFlagRows) {
        const JsonValue* member = element.find(row.key);
        if (member && member->isBool()) group.*row.field = member->boolValue();
    }
    return group;
}

TGrupos fetchGroups(const ClientSettings& settings) {
    const auto answer = performJson(
        settings,
        makeRequest("GET",
                    instancePath(settings, "/group/fetchAllGroups/") + "?getParticipants=false",
                    KeyKind::Instance));
    const JsonValue& list = requireArray(answer);
    TGrupos groups;
    groups.reserve(list.items().size());
    for (const JsonValue& element : list.items()) groups.push_back(readGroup(element));
    return groups;
}

}  // namespace

void TApiVaVovazo::ObterGrupos() {
    startWorker<TGrupos>(&fetchGroups, [](TApiVaVovazo& self, const TGrupos& groups) {
        if (self.OnObterGrupos) self.OnObterGrupos(self, groups);
    });
}

TGrupoMembros TApiVaVovazo::ObterMembrosGrupo(const std::string& GroupJid, std::string& ErroMsg) {
    ErroMsg.clear();
    TGrupoMembros members;
    try {
        const auto answer = performJson(s_, makeRequest("GET",
                                                        instancePath(s_, "/group/participants/") +
                                                            "?groupJid=" + percentEncode(GroupJid),
                                                        KeyKind::Instance));
        const JsonValue* object = objectOrNothing(answer);
        if (!object) return members;
        const JsonValue& participants = requireKind(requiredMember(object, "participants"),
                                                    JsonValue::Kind::Array, "participants");
        // Sized first: a failing participant leaves it and the rest empty.
        members.resize(participants.items().size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            const JsonValue& participant =
                requireKind(participants.items()[i], JsonValue::Kind::Object, "participante");
            // Both read before either is stored: a failing participant stays empty.
            std::string id = requiredText(&participant, "id");
            // Any role counts, even false: only an absent role (null) does not.
            const bool admin = !requiredText(&participant, "admin").empty();
            members[i] = {std::move(id), admin};
        }
    } catch (const ProtocolError& e) {
        ErroMsg = kMembersFailure + e.errorBody();
    } catch (const std::exception& e) {
        ErroMsg = kMembersFailure + std::string(e.what());
    }
    return members;
}

}  // namespace evolution
