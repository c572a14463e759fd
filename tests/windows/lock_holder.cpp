// Takes one of the engine's lock sets on a table, as the program takes it, for the
// lock tests across systems (built for Linux and for Windows):
//   lock-holder TABLE (--record N | --header) [--scheme all|vfp|foxpro|clipper] [--try]
//   lock-holder FILE --open
//   lock-holder TABLE --exclusive
// Prints "held" once it holds the locks and keeps them until its standard input ends
// (with --try it lets go at once); prints "busy" and ends with status 3 when another
// program keeps them past the engine's patience; status 2 for any other failure.
// With --open it only keeps FILE open, as a viewer keeps a document open: shared for
// reading and writing, and so, on Windows, not for deleting. With --exclusive it opens
// TABLE as an engine's USE ... EXCLUSIVE does, keeping every other program out.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/setup/command_line.h"
#include "store/lock.h"
#include "store/path_text.h"
#include "store/system_file.h"
#include "store/table.h"
#include "store/table_file.h"

namespace {

struct Request {
    std::string table;
    std::optional<std::uint32_t> record;  // nothing: the header
    store::LockScheme scheme = store::LockScheme::All;
    bool tryOnly = false;
    bool openOnly = false;
    bool exclusive = false;
};

std::optional<Request> parse(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    if (argc < 3) return std::nullopt;
    Request request;
    request.table = argv[1];
    bool target = false;
    for (std::size_t i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--record" && i + 1 < argc) {
            request.record = static_cast<std::uint32_t>(std::stoul(argv[++i]));
            target = true;
        } else if (word == "--header") {
            target = true;
        } else if (word == "--scheme" && i + 1 < argc) {
            const auto scheme = store::lockSchemeNamed(argv[++i]);
            if (!scheme) return std::nullopt;
            request.scheme = *scheme;
        } else if (word == "--try") {
            request.tryOnly = true;
        } else if (word == "--open") {
            request.openOnly = true;
            target = true;
        } else if (word == "--exclusive") {
            request.exclusive = true;
            target = true;
        } else {
            return std::nullopt;
        }
    }
    if (!target) return std::nullopt;
    return request;
}

void say(const char* word) {
    std::cout << word << std::endl;  // flushed: the test waits for the line
}

void waitForTheEndOfInput() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int keepOpen(const std::string& path, bool exclusive) {
    const std::filesystem::path file = store::pathFromUtf8(path);
    const store::SystemFile held =
        exclusive ? store::SystemFile::openExclusive(file) : store::SystemFile::openShared(file);
    say("held");
    waitForTheEndOfInput();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // In UTF-8 from the system: a path may hold any character.
    const auto request = parse(app::commandLine(argc, argv));
    if (!request) {
        std::cerr << "usage: lock-holder TABLE (--record N | --header) [--scheme S] [--try]\n"
                     "       lock-holder FILE --open\n"
                     "       lock-holder TABLE --exclusive\n";
        return 2;
    }
    try {
        if (request->openOnly || request->exclusive) {
            return keepOpen(request->table, request->exclusive);
        }
        const store::TableFile table(store::pathFromUtf8(request->table), "CP850", request->scheme);
        const store::RangeLock lock =
            request->record ? table.lockRecord(*request->record) : table.lockHeader();
        say("held");
        if (!request->tryOnly) waitForTheEndOfInput();
        return 0;
    } catch (const store::LockedError&) {
        say("busy");
        return 3;
    } catch (const std::exception& error) {
        std::cerr << "lock-holder: " << error.what() << "\n";
        return 2;
    }
}
