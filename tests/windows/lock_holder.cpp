// Takes one of the engine's lock sets on a table, as the program takes it, for the
// lock tests across systems (built for Linux and for Windows):
//   lock-holder TABLE (--record N | --header) [--scheme all|vfp|foxpro|clipper] [--try]
// Prints "held" once it holds the locks and keeps them until its standard input ends
// (with --try it lets go at once); prints "busy" and ends with status 3 when another
// program keeps them past the engine's patience; status 2 for any other failure.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "store/lock.h"
#include "store/path_text.h"
#include "store/table.h"
#include "store/table_file.h"

namespace {

struct Request {
    std::string table;
    std::optional<std::uint32_t> record;  // nothing: the header
    store::LockScheme scheme = store::LockScheme::All;
    bool tryOnly = false;
};

std::optional<Request> parse(int argc, char** argv) {
    if (argc < 3) return std::nullopt;
    Request request;
    request.table = argv[1];
    bool target = false;
    for (int i = 2; i < argc; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
    const auto request = parse(argc, argv);
    if (!request) {
        std::cerr << "usage: lock-holder TABLE (--record N | --header) [--scheme S] [--try]\n";
        return 2;
    }
    try {
        const store::TableFile table(store::pathFromUtf8(request->table), "CP850", request->scheme);
        const store::RangeLock lock =
            request->record ? table.lockRecord(*request->record) : table.lockHeader();
        say("held");
        if (!request->tryOnly) {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        return 0;
    } catch (const store::LockedError&) {
        say("busy");
        return 3;
    } catch (const std::exception& error) {
        std::cerr << "lock-holder: " << error.what() << "\n";
        return 2;
    }
}
