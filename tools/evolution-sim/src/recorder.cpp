/*
 * Builds one JSON entry for each request, appends it to the file if there is one, and keeps it in
 * memory for all(). The entry is built before the lock is taken; file and memory are then updated
 * under the same lock, so both have the same order.
 */
#include "recorder.h"

#include <cctype>
#include <stdexcept>

namespace evolution_sim {

Recorder::Recorder(const std::string& file) {
    if (file.empty()) return;
    file_.reset(std::fopen(file.c_str(), "a"));
    if (!file_) throw std::runtime_error("cannot open the record file " + file);
}

void Recorder::record(const std::string& method, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::string& body) {
    Json header_object = Json::object();
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A new name creates a null slot, which is how the first value is told from a repeated
        // one.
        auto& slot = header_object[lower];
        // A header sent twice is kept the way HTTP folds it: values joined by ", ".
        slot = slot.is_string() ? Json(slot.get<std::string>() + ", " + value) : Json(value);
    }
    Json entry{{"method", method}, {"path", target}, {"headers", header_object}, {"body", body}};
    // A body may hold bytes that are not UTF-8, on which dump would throw by default; they are
    // written as replacement characters instead.
    const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';

    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) {
        std::fwrite(line.data(), 1, line.size(), file_.get());
        std::fflush(file_.get());
    }
    entries_.push_back(std::move(entry));
}

Json Recorder::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json list = Json::array();
    for (const auto& e : entries_) list.push_back(e);
    return list;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties only the memory; lines already in the file stay.
    entries_.clear();
}

}  // namespace evolution_sim
