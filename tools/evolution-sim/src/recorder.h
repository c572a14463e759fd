// Keeps every request received (except the control routes) in memory and, when asked,
// appends each one to a file as one JSON line before it is answered.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "reply.h"

namespace evolution_sim {

class Recorder {
public:
    // Empty file name: memory only. Throws std::runtime_error when the file cannot be opened.
    explicit Recorder(const std::string& file);

    // Header names are lower-cased; the body is kept as received.
    void record(const std::string& method, const std::string& target,
                const std::vector<std::pair<std::string, std::string>>& headers,
                const std::string& body);

    Json all() const;
    void clear();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::vector<Json> entries_;
};

}  // namespace evolution_sim
