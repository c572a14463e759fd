/*
 * Starts the simulator as a child process and finds out which port it listens on. The child's
 * stdout is a pipe: the parent blocks on it until the first line arrives, takes the port from that
 * line and builds its URLs from it. A failed fork, a failed exec and an unexpected first line all
 * leave the port at 0, which ends in one cleanup and one exception.
 */
#include "simulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

constexpr char kGlobalKey[] = "0123456789abcdef0123456789abcdef";

[[noreturn]] void becomeSimulator(const std::string& certificates, const std::string& faultFile,
                                  int readEnd, int writeEnd) {
    dup2(writeEnd, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);  // one log line per request
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    close(readEnd);
    close(writeEnd);
    const std::string cert = certificates + "/server.pem", key = certificates + "/server.key";
    const std::string instance = std::string(kInstance) + ":" + kInstanceKey + ":open";
    // These pointers borrow from cert, key, instance and faultFile, which must stay alive until
    // execv.
    std::vector<const char*> argv = {
        VEXTO_SIMULATOR, "--port",    "0",  "--cert",       cert.c_str(), "--key",
        key.c_str(),     "--dialect", "v1", "--global-key", kGlobalKey,   "--instance",
        instance.c_str()};
    if (!faultFile.empty()) argv.insert(argv.end(), {"--fault-file", faultFile.c_str()});
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

// Reads byte by byte up to the newline, 64 characters or end of file: "LISTENING 40123" gives
// 40123, other text gives 0.
int readPort(int fd) {
    std::string line;
    char c;
    while (line.size() < 64 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    int port = 0;
    return std::sscanf(line.c_str(), "LISTENING %d", &port) == 1 ? port : 0;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::string& certificates, const std::string& faultFile) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) becomeSimulator(certificates, faultFile, fds[0], fds[1]);
    // Without this the parent would itself hold the pipe open, and readPort would wait forever on
    // a child that died silently.
    close(fds[1]);
    output_ = fds[0];
    if (pid_ > 0) port_ = readPort(output_);
    if (port_ <= 0) {
        // A constructor that throws gets no destructor call, so the child and the pipe are
        // released here.
        stop();
        throw std::runtime_error("evolution-sim did not start");
    }
}

SimulatorProcess::~SimulatorProcess() { stop(); }

// Resets what it releases, so a second call does nothing; waitpid keeps the child from staying a
// zombie.
void SimulatorProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
}

std::string SimulatorProcess::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string SimulatorProcess::statusUrl() const {
    return url() + "/instance/connectionState/" + kInstance;
}

}  // namespace bench
