// A second process for the log tests: appends COUNT numbered lines tagged TAG
// to the log at PATH, rotating at MAX_BYTES and keeping KEEP old files.
//   log_writer PATH MAX_BYTES KEEP TAG COUNT
#include <iostream>
#include <string>

#include "app/log/log_file.h"
#include "app/log/log_line.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: log_writer PATH MAX_BYTES KEEP TAG COUNT\n";
        return 2;
    }
    app::LogFile log(argv[1], std::stoll(argv[2]), std::stoi(argv[3]));
    const std::string tag = argv[4];
    const int count = std::stoi(argv[5]);
    // Long lines make a torn write visible: half of one would not parse back.
    const std::string padding(200, tag[0]);
    for (int i = 0; i < count; ++i) {
        const std::string line =
            app::fileLine("2026-03-05T14:07:31.042-03:00", 1,
                          {"row", {{"writer", tag}, {"n", std::to_string(i)}, {"pad", padding}}});
        std::string error;
        if (!log.append(line, error)) {
            std::cerr << "log_writer: " << error << '\n';
            return 1;
        }
    }
    return 0;
}
