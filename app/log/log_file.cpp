#include "log_file.h"

#include <filesystem>
#include <system_error>

#include "store/file_faults.h"
#include "store/path_text.h"

namespace app {
namespace {

// Far beyond any setting; only bounds the search for rotated files.
constexpr int kMostRotatedFiles = 1000;

// A call the test build's plan fails (store/file_faults.h), told as the system would.
bool faulted(store::FileCall call, const std::string& path, std::string& error) {
    if (!store::fileCallFails(call, store::pathFromUtf8(path))) return false;
    error = "injected fault: " + path + " refused";
    return true;
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::string rotatedName(const std::string& path, int number) {
    return path + "." + std::to_string(number);
}

std::vector<std::string> logFilesOldestFirst(const std::string& path) {
    std::vector<std::string> files;
    int count = 0;
    while (count < kMostRotatedFiles && exists(rotatedName(path, count + 1))) ++count;
    for (int n = count; n >= 1; --n) files.push_back(rotatedName(path, n));
    if (exists(path)) files.push_back(path);
    return files;
}

LogFile::LogFile(std::string path, long long maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep) {}

bool LogFile::append(const std::string& line, std::string& error) {
    // Another copy of the program may have rotated the file under us.
    if (!file_.isOpen() || !file_.isAt(path_)) {
        if (faulted(store::FileCall::Open, path_, error) || !file_.open(path_, error)) return false;
    }
    if (rotationDue(line.size())) rotate(line.size());
    if (!file_.isOpen() && !file_.open(path_, error)) return false;
    if (faulted(store::FileCall::Write, path_, error)) return false;
    return file_.append(line, error);
}

bool LogFile::rotationDue(std::size_t lineSize) const {
    const long long size = file_.size();
    // A line longer than the cap still goes into a file of its own.
    return maxBytes_ > 0 && size > 0 && size + static_cast<long long>(lineSize) > maxBytes_;
}

void LogFile::rotate(std::size_t lineSize) {
    logos::RotationLock lock(path_ + ".lock");
    // While we waited for the lock another copy may have rotated already.
    if (file_.isAt(path_) && rotationDue(lineSize)) {
        if (keep_ <= 0) {
            std::string ignored;
            if (!faulted(store::FileCall::Remove, path_, ignored)) logos::removeFile(path_);
        } else {
            for (int n = keep_; n >= 1; --n) {
                const std::string from = n == 1 ? path_ : rotatedName(path_, n - 1);
                std::string ignored;
                if (faulted(store::FileCall::Rename, from, ignored)) continue;
                logos::renameFile(from, rotatedName(path_, n));
            }
        }
    }
    file_.close();
    std::string ignored;
    file_.open(path_, ignored);
}

}  // namespace app
