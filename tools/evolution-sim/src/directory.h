// The people and groups every simulated WhatsApp account knows: a small fixed address book,
// so lists, profiles and pictures answer the same way in every run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace evolution_sim {

struct Contact {
    const char* jid;  // a person's JID, or a group's
    const char* name;
    bool has_picture;
};

struct Participant {
    const char* jid;
    const char* admin;  // nullptr, "admin" or "superadmin"
};

struct Group {
    const char* id;
    const char* subject;
    const char* subject_owner;
    int64_t subject_time;
    int64_t creation;
    const char* owner;
    const char* desc;  // nullptr: the server sends null
    bool restrict_;
    bool announce;
    bool has_picture;
    std::span<const Participant> participants;
};

std::span<const Contact> contacts();
std::span<const Group> groups();
const Group* find_group(std::string_view id);
// The known contact with this number, if any.
const Contact* find_contact(std::string_view number);
// Its address-book name, or "Contato" and the last four digits.
std::string display_name(std::string_view number);

}  // namespace evolution_sim
