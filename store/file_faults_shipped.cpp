// The programs people install: no plan, no call fails.
#include "store/file_faults.h"

namespace store {

bool fileCallFails(FileCall, const std::filesystem::path&) noexcept { return false; }
bool fileCallFails(FileCall, FileHandle) noexcept { return false; }
void failIfPlanned(FileCall, const std::filesystem::path&) {}
void failIfPlanned(FileCall, FileHandle) {}
void noteOpened(FileHandle, const std::filesystem::path&) noexcept {}
void noteClosed(FileHandle) noexcept {}
bool fileFaultPlanned() noexcept { return false; }
bool fileFaultInjected() noexcept { return false; }
void planFileFaults(const std::string&) {}

}  // namespace store
