/*
 * Wraps the journal's writes, flushes and locks so that a test can make a chosen call fail. Each
 * wrapper first asks failsNow, which counts calls against a plan read from the environment, and
 * reaches the real file operation only when no fault is due. Without a plan the wrappers just pass
 * the call on.
 */
#include "journal_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/table.h"

namespace app {
namespace {

struct FaultPlan {
    long failAt = 0;          // 0: no fault
    bool persistent = false;  // "N+": that call and every later one
    long calls = 0;
    bool injected = false;
};

// Read once, at first use. "3" fails only the third call, "3+" the third and all later ones; text
// without a leading number parses as 0, which means no fault.
FaultPlan& plan() noexcept {
    static FaultPlan planned = [] {
        FaultPlan parsed;
        if (const char* text = std::getenv("VEXTO_TEST_JOURNAL_FAULT")) {
            char* end = nullptr;
            parsed.failAt = std::strtol(text, &end, 10);
            parsed.persistent = *end == '+';
        }
        return parsed;
    }();
    return planned;
}

// Whether this call is the one to fail; said on stderr, where the test reads it.
bool failsNow(const char* call) noexcept {
    FaultPlan& p = plan();
    if (p.failAt <= 0) return false;
    // Writes, flushes and locks share this one count, so the planned number depends on the order
    // of all three.
    ++p.calls;
    if (p.calls < p.failAt || (p.injected && !p.persistent)) return false;
    if (!p.injected) {
        std::fprintf(stderr, "journal fault injected: call %ld (%s)%s\n", p.calls, call,
                     p.persistent ? " and every later one" : "");
        std::fflush(stderr);
    }
    p.injected = true;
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
    // Reported as false, not thrown: an exception leaving a noexcept function would end the
    // program.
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
