// The test builds' plan of file faults (file_faults.h says how it is written).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "store/file_faults.h"
#include "store/path_text.h"
#include "store/table.h"

namespace store {
namespace {

constexpr const char* kCallNames[] = {"open",   "read", "write",  "lock",  "flush",
                                      "create", "link", "rename", "remove"};

const char* nameOf(FileCall call) { return kCallNames[static_cast<int>(call)]; }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Plan {
    long failAt = 0;          // 0: no fault
    bool persistent = false;  // "N+": that call and every later one
    std::optional<std::chrono::steady_clock::duration> lasting;  // "N+Ss": for so long
    std::string part;   // only calls on a file whose name holds this; empty: any file
    std::string kinds;  // only calls of these kinds (",open,write,"); empty: any kind
    long calls = 0;
    bool injected = false;
    std::chrono::steady_clock::time_point firstFailure;
};

Plan parsed(const std::string& text) {
    Plan plan;
    if (text.empty()) return plan;
    const char* start = text.c_str();
    char* end = nullptr;
    plan.failAt = std::strtol(start, &end, 10);
    if (*end == '+') {
        plan.persistent = true;
        ++end;
        if (std::isdigit(static_cast<unsigned char>(*end))) {
            char* unit = nullptr;
            const double seconds = std::strtod(end, &unit);
            plan.lasting = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
            end = unit;
            if (*end == 's') ++end;
        }
    }
    if (*end == '@') {
        const std::string filter = lowered(end + 1);
        const std::size_t colon = filter.find(':');
        plan.part = filter.substr(0, colon);
        if (colon != std::string::npos) plan.kinds = "," + filter.substr(colon + 1) + ",";
    }
    return plan;
}

struct Seam {
    std::mutex mutex;
    Plan plan = [] {
        const char* text = std::getenv("VEXTO_TEST_FILE_FAULT");
        return parsed(text ? text : "");
    }();
    std::map<FileHandle, std::string> names;  // open files, by handle
};

Seam& seam() {
    static Seam instance;
    return instance;
}

bool counts(const Plan& plan, FileCall call, const std::string& name) {
    if (!plan.kinds.empty() &&
        plan.kinds.find("," + std::string(nameOf(call)) + ",") == std::string::npos) {
        return false;
    }
    return plan.part.empty() || lowered(name).find(plan.part) != std::string::npos;
}

bool failsNow(FileCall call, const std::string& name) {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    Plan& p = s.plan;
    if (p.failAt <= 0 || !counts(p, call, name)) return false;
    ++p.calls;
    if (p.calls < p.failAt || (p.injected && !p.persistent)) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!p.injected) {
        p.injected = true;
        p.firstFailure = now;
        std::fprintf(stderr, "file fault injected: call %ld (%s %s)%s\n", p.calls, nameOf(call),
                     name.c_str(), p.persistent ? " and every later one" : "");
        std::fflush(stderr);
    }
    return !p.lasting || now - p.firstFailure < *p.lasting;
}

std::string nameOfFile(FileHandle file) {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    const auto found = s.names.find(file);
    return found == s.names.end() ? std::string() : found->second;
}

[[noreturn]] void refuse(FileCall call, const std::string& name) {
    throw StoreError("injected fault: " + std::string(nameOf(call)) + " of " + name + " refused");
}

}  // namespace

bool fileCallFails(FileCall call, const std::filesystem::path& path) noexcept {
    try {
        return failsNow(call, utf8Of(path.filename()));
    } catch (...) {
        return false;
    }
}

bool fileCallFails(FileCall call, FileHandle file) noexcept {
    try {
        return failsNow(call, nameOfFile(file));
    } catch (...) {
        return false;
    }
}

void failIfPlanned(FileCall call, const std::filesystem::path& path) {
    if (fileCallFails(call, path)) refuse(call, utf8Of(path.filename()));
}

void failIfPlanned(FileCall call, FileHandle file) {
    if (fileCallFails(call, file)) refuse(call, nameOfFile(file));
}

void noteOpened(FileHandle file, const std::filesystem::path& path) noexcept {
    try {
        Seam& s = seam();
        const std::lock_guard<std::mutex> guard(s.mutex);
        s.names[file] = utf8Of(path.filename());
    } catch (...) {
    }
}

void noteClosed(FileHandle file) noexcept {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    s.names.erase(file);
}

bool fileFaultPlanned() noexcept {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    return s.plan.failAt > 0;
}

bool fileFaultInjected() noexcept {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    return s.plan.injected;
}

void planFileFaults(const std::string& plan) {
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.mutex);
    s.plan = parsed(plan);
}

}  // namespace store
