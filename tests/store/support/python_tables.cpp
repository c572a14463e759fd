/*
 * Runs the python tool as a child process and reads its standard output through a pipe. Rows go to
 * it as a JSON file beside the table, and a dump comes back as JSON text. Short commands are read
 * to the end and then waited for, and a bad exit code becomes an exception. A lock is different:
 * its process is left running, and its life is the life of the lock.
 */
#include "support/python_tables.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace store_test {

namespace {

std::string toolPath() {
    const char* folder = std::getenv("VEXTO_FIXTURES_TOOLS");
    if (!folder || !*folder) throw std::runtime_error("VEXTO_FIXTURES_TOOLS is not set");
    return std::string(folder) + "/dbf_tables.py";
}

// Starts /usr/bin/python3 dbf_tables.py ARGS with its standard output on a pipe.
pid_t spawn(const std::vector<std::string>& arguments, int& outFd) {
    std::vector<std::string> argv = {"/usr/bin/python3", toolPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    // These pointers reach into the strings of argv, which must not change from here until execv.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(raw[0], raw.data());
        _exit(127);
    }
    // The parent has to drop its copy of the write end, or readAll would never see the end of the
    // output.
    close(pipeFds[1]);
    outFd = pipeFds[0];
    return pid;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

std::string writeRows(const std::filesystem::path& table, const nlohmann::json& rows) {
    const std::string file = table.string() + ".rows.json";
    // The temporary stream closes at the end of this statement, so the rows are fully on disk
    // before the tool starts.
    std::ofstream(file) << rows.dump();
    return file;
}

void require(const CommandResult& result, const std::string& what) {
    if (result.exitCode != 0) {
        throw std::runtime_error(what + " failed with exit code " +
                                 std::to_string(result.exitCode));
    }
}

}  // namespace

CommandResult runTool(const std::vector<std::string>& arguments) {
    int outFd = -1;
    const pid_t pid = spawn(arguments, outFd);
    CommandResult result;
    // Read before waiting: a child with more output than the pipe holds would block, and waitpid
    // with it.
    result.out = readAll(outFd);
    close(outFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is given -1, which require() treats as a
    // failure.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void makeTable(const std::filesystem::path& path, const std::string& kind,
               const std::string& format, bool memo, const nlohmann::json& rows) {
    std::vector<std::string> args = {kind,   path.string(), "--format",
                                     format, "--rows",      writeRows(path, rows)};
    if (memo) args.push_back("--memo");
    require(runTool(args), "dbf_tables.py " + kind);
    std::filesystem::remove(path.string() + ".rows.json");
}

void appendRows(const std::filesystem::path& path, const nlohmann::json& rows) {
    require(runTool({"append", path.string(), "--rows", writeRows(path, rows)}),
            "dbf_tables.py append");
    std::filesystem::remove(path.string() + ".rows.json");
}

nlohmann::json dumpTable(const std::filesystem::path& path) {
    const CommandResult result = runTool({"dump", path.string()});
    require(result, "dbf_tables.py dump");
    return nlohmann::json::parse(result.out);
}

LockHolder::LockHolder(const std::filesystem::path& path, int record) {
    int outFd = -1;
    pid_ = spawn({"lock", path.string(), "--record", std::to_string(record), "--seconds", "30"},
                 outFd);
    // Read one byte at a time up to the line break. Waiting for the end of the output would last
    // as long as the lock itself.
    std::string line;
    char c;
    while (read(outFd, &c, 1) == 1 && c != '\n') line += c;
    close(outFd);
    if (line.rfind("LOCKED", 0) != 0) {
        // The destructor does not run when a constructor throws, so the child is stopped and
        // collected here.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("dbf_tables.py lock did not take the lock");
    }
}

LockHolder::~LockHolder() {
    kill(pid_, SIGTERM);
    // Waiting makes sure that the process, and its lock with it, is gone before the test goes on.
    waitpid(pid_, nullptr, 0);
}

}  // namespace store_test
