/*
 * The first source that names a folder wins and is returned unchecked; only the built-in folder is
 * tested for server.pem before use.
 */
#include "certificates.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "process.h"

namespace bench {

std::string certificateFolder(int argc, char** argv) {
    if (argc > 1) return argv[1];
    if (const char* env = std::getenv("VEXTO_TEST_CERTS"); env && *env) return env;
    const std::string folder = VEXTO_BENCH_CERTS;
    if (!std::filesystem::exists(folder + "/server.pem")) {
        runProcess({VEXTO_MAKE_CERTS, folder}, true);
    }
    return folder;
}

}  // namespace bench
