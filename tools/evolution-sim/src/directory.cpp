/*
 * Answers lookups from constant tables that are compiled in. contacts() and groups() hand out
 * views of the tables, and the find functions return pointers into them or nullptr, so results
 * stay valid for the whole run and need no lock. display_name builds on find_contact and makes up
 * a name for a number it does not know.
 */
#include "directory.h"

namespace evolution_sim {

namespace {

constexpr Contact kContacts[] = {
    {"5511987654321@s.whatsapp.net", "Maria Souza", true},
    {"5521912345678@s.whatsapp.net", "João Lima", false},
    {"5531987650000@s.whatsapp.net", "Loja Centro", true},
    {"120363025246125486@g.us", "Equipe Vendas", true},
};

constexpr Participant kSales[] = {
    {"5511987654321@s.whatsapp.net", "superadmin"},
    {"5521912345678@s.whatsapp.net", "admin"},
    {"5531987650000@s.whatsapp.net", nullptr},
};

constexpr Participant kVip[] = {
    {"5511987654321@s.whatsapp.net", "superadmin"},
    {"5541998761234@s.whatsapp.net", nullptr},
};

// The values follow the field order of Group. The participants are a view of the arrays above,
// which must therefore have static lifetime.
constexpr Group kGroups[] = {
    {"120363025246125486@g.us", "Equipe Vendas", "5511987654321@s.whatsapp.net", 1700000000,
     1690000000, "5511987654321@s.whatsapp.net", "Avisos da equipe de vendas", false, false, true,
     kSales},
    {"120363041234567890@g.us", "Clientes VIP", "5511987654321@s.whatsapp.net", 1710000000,
     1705000000, "5511987654321@s.whatsapp.net", nullptr, true, true, false, kVip},
};

}  // namespace

std::span<const Contact> contacts() { return kContacts; }
std::span<const Group> groups() { return kGroups; }

const Group* find_group(std::string_view id) {
    for (const auto& g : kGroups) {
        if (id == g.id) return &g;
    }
    return nullptr;
}

const Contact* find_contact(std::string_view number) {
    for (const auto& c : kContacts) {
        const std::string_view jid = c.jid;
        // Only the part before '@' is compared, so "5521912345678" finds a contact but its full
        // JID does not.
        if (jid.substr(0, jid.find('@')) == number) return &c;
    }
    return nullptr;
}

std::string display_name(std::string_view number) {
    if (const Contact* c = find_contact(number)) return c->name;
    // The size test keeps the unsigned subtraction from wrapping: "5541998761234" gives "Contato
    // 1234", and "123" is used whole.
    return "Contato " + std::string(number.substr(number.size() > 4 ? number.size() - 4 : 0));
}

}  // namespace evolution_sim
