// The log file with its rotation: `vexto-whatsapp.log` grows to a size, then
// becomes `.1` (the older ones move up to `.N`, the oldest is dropped) and a new
// one starts, so an unattended desk never fills its disk.
#pragma once

#include <string>
#include <vector>

#include "log_file_os.h"

namespace app {

inline constexpr char kLogFileName[] = "vexto-whatsapp.log";

struct LogSettings {
    bool enabled = true;
    std::string folder;                // absolute; the program folder unless set
    long long maxBytes = 1024 * 1024;  // a file that reaches it is rotated
    int keep = 5;                      // rotated files kept
    // The log's lines also on a console the program was started from ([Log] Console);
    // a file or a pipe that stderr was sent to always gets them.
    bool console = false;
};

class LogFile {
public:
    LogFile(std::string path, long long maxBytes, int keep);

    // Appends one whole line (with its line feed); false, with the reason in
    // `error`, when it could not be written.
    bool append(const std::string& line, std::string& error);
    const std::string& path() const { return path_; }

private:
    bool rotationDue(std::size_t lineSize) const;
    void rotate(std::size_t lineSize);

    std::string path_;
    long long maxBytes_;
    int keep_;
    logos::AppendFile file_;
};

// "PATH.N"
std::string rotatedName(const std::string& path, int number);

// The log `path` and its rotated files that exist, the oldest first.
std::vector<std::string> logFilesOldestFirst(const std::string& path);

}  // namespace app
