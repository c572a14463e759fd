// Every file call on a row's way (the queue's and the company's tables, the record, the
// dispatch journal, the documents, the log) passes here first, so that a test run can make
// any one of them fail as a full disk, a network share that drops or a refused lock would.
//
// In a test build (VEXTO_TEST_SEAMS) the plan is read once from the environment,
// VEXTO_TEST_FILE_FAULT=N[+[Ss]][@PART[:KIND,...]]:
//   N       the N-th call counted from the start of the run fails;
//   N+      that call and every later one fails (a drive gone for good);
//   N+Ss    that call and every later one for S seconds, then none (a drive that drops
//           for a while);
//   @PART   only calls on a file whose name holds PART are counted (case ignored:
//           "docenv.dbf", ".journal"; empty: any file);
//   :KIND   only calls of these kinds: open, read, write, lock, flush, create, link,
//           rename, remove ("@.journal:write,flush,lock", "@:link").
// The first failure is said on stderr ("file fault injected: call N (KIND NAME)"). In the
// programs people install nothing is read and no call fails.
#pragma once

#include <filesystem>
#include <string>

#include "store/system_file.h"

namespace store {

enum class FileCall { Open, Read, Write, Lock, Flush, Create, Link, Rename, Remove };

// True when the plan fails this call; the caller then fails it as the system would.
bool fileCallFails(FileCall call, const std::filesystem::path& path) noexcept;
// The same for a call on an open file, named by the name it was opened under.
bool fileCallFails(FileCall call, FileHandle file) noexcept;
// Throws StoreError naming the file and the call when the plan fails this call.
void failIfPlanned(FileCall call, const std::filesystem::path& path);
void failIfPlanned(FileCall call, FileHandle file);

// The names the calls on an open file are counted under.
void noteOpened(FileHandle file, const std::filesystem::path& path) noexcept;
void noteClosed(FileHandle file) noexcept;

// Whether this run plans a fault, and whether one has been injected.
bool fileFaultPlanned() noexcept;
bool fileFaultInjected() noexcept;

// Test programs set the plan themselves (the same text as the variable); "" plans none.
// Counting starts again from 0.
void planFileFaults(const std::string& plan);

}  // namespace store
