/*
 * Keeps the simulated instances in one list and looks them up by linear search, by name or by key.
 * Each instance sits in its own heap allocation, so pointers from find, find_by_key, create and
 * all survive growth of the list and end only when erase removes that instance. State names
 * translate both ways through a single table.
 */
#include "world.h"

#include <algorithm>

#include "ids.h"

namespace evolution_sim {

namespace {

struct StateName {
    ConnState state;
    const char* text;
};

constexpr StateName kStates[] = {
    {ConnState::open, "open"},
    {ConnState::connecting, "connecting"},
    {ConnState::close, "close"},
};

}  // namespace

std::optional<ConnState> state_from_text(std::string_view text) {
    for (const auto& s : kStates) {
        if (text == s.text) return s.state;
    }
    return std::nullopt;
}

const char* state_text(ConnState state) {
    for (const auto& s : kStates) {
        if (s.state == state) return s.text;
    }
    // Reached only for a value missing from the table.
    return "close";
}

std::string Instance::owner_number() const {
    // Adding 100000000 and dropping the leading 1 keeps zeros: remainder 42 becomes 100000042,
    // then "00000042".
    const std::string digits = std::to_string(stable_hash(name) % 100000000ULL + 100000000ULL);
    return "55119" + digits.substr(1);
}

Instance* World::find(std::string_view name) {
    for (auto& i : instances_) {
        if (i->name == name) return i.get();
    }
    return nullptr;
}

Instance* World::find_by_key(std::string_view key) {
    if (key.empty()) return nullptr;
    for (auto& i : instances_) {
        if (i->key == key) return i.get();
    }
    return nullptr;
}

// Does not look for an existing name; find and erase would reach only the older duplicate.
Instance& World::create(std::string name, std::string key, ConnState state) {
    auto instance = std::make_unique<Instance>();
    instance->name = std::move(name);
    instance->key = key.empty() ? uuid_upper() : std::move(key);
    instance->id = uuid_lower();
    instance->state = state;
    instance->created_at = iso_now();
    instance->updated_at = instance->created_at;
    instances_.push_back(std::move(instance));
    return *instances_.back();
}

bool World::erase(std::string_view name) {
    const auto it = std::find_if(instances_.begin(), instances_.end(),
                                 [&](const auto& i) { return i->name == name; });
    if (it == instances_.end()) return false;
    instances_.erase(it);
    return true;
}

std::vector<Instance*> World::all() {
    std::vector<Instance*> out;
    out.reserve(instances_.size());
    for (auto& i : instances_) out.push_back(i.get());
    return out;
}

}  // namespace evolution_sim
