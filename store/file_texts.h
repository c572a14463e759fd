// What the file layer says when a file call fails, the same words on every system: in
// Portuguese for the person who reads them in a box, the install check or the log, naming
// the file as they know it (its name, or its whole path where the folder matters), the
// system's own reason after the words.
#pragma once

#include <filesystem>
#include <string>

namespace store {

// Another program holds the file for itself (USE ... EXCLUSIVE), so no one else may open it.
std::string inExclusiveUse(const std::filesystem::path& path);
// The file is open in another program, so it cannot be had for exclusive use.
std::string openElsewhere(const std::filesystem::path& path);
std::string alreadyExists(const std::filesystem::path& path);
std::string notARegularFile(const std::filesystem::path& path);
// The file may be read but not written by this user.
std::string readOnly(const std::filesystem::path& path);
// The file ends before what its own header says it holds.
std::string endsEarly(const std::filesystem::path& path);

// A table or memo file that can take no more records or blocks, by the name shown.
std::string fileFull(const std::string& shownName);

std::string cannotOpen(const std::filesystem::path& path, const std::string& reason);
std::string cannotOpenShared(const std::filesystem::path& path, const std::string& reason);
std::string cannotOpenExclusive(const std::filesystem::path& path, const std::string& reason);
std::string cannotCreate(const std::filesystem::path& path, const std::string& reason);
std::string cannotRead(const std::filesystem::path& path, const std::string& reason);
std::string cannotReadSize(const std::filesystem::path& path, const std::string& reason);
std::string cannotWrite(const std::filesystem::path& path, const std::string& reason);
// A byte-range lock the system refused for a reason other than someone holding it.
std::string cannotLock(const std::string& reason);
std::string cannotTestLock(const std::string& reason);

}  // namespace store
