/*
 * Runs a child through fork and execv, drains its stdout through a pipe until end of file, then
 * reaps it with wait4, which yields exit status and resource usage together. The remaining
 * functions search PATH, take a median and read this process's own CPU and byte counters.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {
namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Closes a descriptor on every path out of runProcess.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    void reset() {
        if (fd >= 0) close(fd);
        // -1 marks the descriptor as gone, so the destructor does not close the same number twice.
        fd = -1;
    }
};

[[noreturn]] void becomeChild(const std::vector<std::string>& argv, int readEnd, int writeEnd,
                              bool discardOutput) {
    // When output is discarded, stdout does not hold the pipe, so the parent's read loop soon
    // meets end of file and wait4 does the waiting.
    if (discardOutput) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    } else {
        dup2(writeEnd, STDOUT_FILENO);
    }
    close(readEnd);
    close(writeEnd);
    std::vector<char*> raw;
    for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent; 127 makes runProcess throw.
    _exit(127);
}

}  // namespace

Run runProcess(const std::vector<std::string>& argv, bool discardOutput) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    Descriptor readEnd{fds[0]}, writeEnd{fds[1]};
    std::fflush(stdout);  // or the child would print our buffered lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) becomeChild(argv, readEnd.fd, writeEnd.fd, discardOutput);
    // The parent's own write end has to go first, or read would never see end of file.
    writeEnd.reset();
    Run run;
    // Reading comes before wait4: a child that filled the pipe would block in its write and never
    // exit.
    char buffer[4096];
    ssize_t n;
    while ((n = read(readEnd.fd, buffer, sizeof buffer)) > 0) run.out.append(buffer, size_t(n));
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakRssKb = usage.ru_maxrss;
    // A child killed by a signal has no exit code and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + std::string(" failed"));
    }
    return run;
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon give one last empty entry, which stands for the current folder:
    // "/bin:" tries /bin, then ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    // Only the middle position needs sorting out: for four values index 2 receives the third
    // smallest. The vector is a copy, so the caller's order survives.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double ownCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uint64_t ownBytesRead() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) throw std::runtime_error("/proc/self/io cannot be read");
    unsigned long long value = 0;
    const int found = std::fscanf(io, "rchar: %llu", &value);
    std::fclose(io);
    if (found != 1) throw std::runtime_error("/proc/self/io has no rchar");
    return value;
}

}  // namespace bench
