#include "journal_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/table.h"

namespace app {
namespace {

struct FaultPlan {
    long failAt = 0;  // 0: no fault
    long calls = 0;
    bool injected = false;
};

FaultPlan& plan() noexcept {
    static FaultPlan planned = [] {
        FaultPlan parsed;
        if (const char* text = std::getenv("VEXTO_TEST_JOURNAL_FAULT")) {
            parsed.failAt = std::strtol(text, nullptr, 10);
        }
        return parsed;
    }();
    return planned;
}

// Whether this call is the one to fail; said on stderr, where the test reads it.
bool failsNow(const char* call) noexcept {
    FaultPlan& p = plan();
    if (p.failAt <= 0 || p.injected || ++p.calls != p.failAt) return false;
    p.injected = true;
    std::fprintf(stderr, "journal fault injected: call %ld (%s)\n", p.calls, call);
    std::fflush(stderr);
    return true;
}

[[noreturn]] void refuse(const char* call) {
    throw store::StoreError(std::string("injected fault: ") + call + " refused");
}

}  // namespace

void writeJournal(const store::SystemFile& file, std::uint64_t offset,
                  std::span<const std::uint8_t> bytes) {
    if (failsNow("write")) refuse("write");
    file.writeAt(offset, bytes);
}

bool flushJournal(store::FileHandle file) noexcept {
    if (failsNow("flush")) return false;
    return flushToDisk(file);
}

bool tryLockJournal(store::FileHandle file, std::uint64_t offset, std::uint64_t length) {
    if (failsNow("lock")) refuse("lock");
    return store::tryLockBytes(file, offset, length);
}

bool journalLockedElsewhere(store::FileHandle file, std::uint64_t offset, std::uint64_t length) {
    if (failsNow("lock")) refuse("lock");
    return store::bytesLockedElsewhere(file, offset, length);
}

bool journalFaultPlanned() noexcept { return plan().failAt > 0; }

bool journalFaultInjected() noexcept { return plan().injected; }

}  // namespace app
