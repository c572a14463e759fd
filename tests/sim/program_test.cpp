// The evolution-sim program itself: its command line, the LISTENING line, logs that never
// hold a key, and a clean stop on SIGTERM and SIGINT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "https_client.h"
#include "sim_fixture.h"

// POSIX leaves the declaration of environ to the program; the child is started with this same
// environment.
extern char** environ;

namespace sim_test {
namespace {

using nlohmann::json;

// The first test searches the program's stderr for both keys, so each must be a string that could
// not turn up there by chance.
const std::string kProgramGlobalKey = "GLOBAL-6b1f0c2e9d";
const std::string kProgramInstanceKey = "INSTANCE-a77e51c3";

// One run of the program; killed on destruction if still running.
class Program {
public:
    // Starts the program with its stdout on a pipe, which first_line reads, and its stderr in a
    // file. A file cannot fill up and block the child the way an unread pipe can, and stderr_text
    // can read it again after the exit.
    explicit Program(const std::vector<std::string>& args) {
        stderr_file_ = ::testing::TempDir() + "sim-stderr-" + std::to_string(getpid()) + "-" +
                       std::to_string(++runs_);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The argv pointers point into these strings, so the list must be complete before argv is
        // built and must not change until posix_spawn returns.
        std::vector<std::string> all{EVOLUTION_SIM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, the read end reports end of file once
        // the child is gone. Left open, it would make first_line sit out its whole time for a
        // program that exits without a word.
        close(out[1]);
        stdout_ = out[0];
        // posix_spawn returns the error number itself and does not set errno.
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + all[0]);
        }
    }
    ~Program() {
        // The guard matters beyond tidiness: kill with -1 signals every process the user may
        // signal, and -1 is what pid_ holds once wait_exit has reaped the child.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(stdout_);
        std::remove(stderr_file_.c_str());
    }

    // The first stdout line, or "" when none comes within the time.
    std::string first_line(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdout_, POLLIN, 0};
            // Short slices of 50 ms let the loop look at the deadline again while the child is
            // silent.
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            // Reading one byte at a time takes nothing past the newline. End of file leaves the
            // loop, so a last line without its newline also gives "".
            if (read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }

    // The exit status, or -1 when it does not end within the time.
    int wait_exit(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns at once while the child still runs, which keeps the time limit in
            // this loop's hands.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped here and its number may be given to another process, so the
                // destructor must not signal it.
                pid_ = -1;
                // A death by signal is kept apart from a normal exit as a shell does it: an
                // unhandled SIGTERM (15) gives 143, so a test expecting 0 fails.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Call it before wait_exit has seen the end, while pid_ still names the child.
    void signal(int number) const { kill(pid_, number); }

    std::string stderr_text() const {
        std::ifstream in(stderr_file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string stderr_file_;
    // Counts the runs within one test process; together with the process id it keeps stderr files
    // apart, also between test processes running at once.
    static inline int runs_ = 0;
};

// Port 0 lets the system pick a free port, so runs do not collide; listening_port learns the
// number from the program's first line.
std::vector<std::string> base_args() {
    const std::string dir = certs_dir();
    return {"--port",    "0",  "--cert",       dir + "/server.pem", "--key", dir + "/server.key",
            "--dialect", "v1", "--global-key", kProgramGlobalKey};
}

Answer ask(int port, const char* method, const std::string& path, const std::string& key,
           const std::string& body = "") {
    return call(certs_dir() + "/ca.pem", port, Call{method, path, key, body, true});
}

// Returns 0 after recording a failure, because ADD_FAILURE does not stop the test. Callers
// therefore assert a port above 0 before they ask anything.
int listening_port(Program& p) {
    const std::string line = p.first_line();
    std::smatch m;
    if (!std::regex_match(line, m, std::regex("LISTENING ([0-9]+)"))) {
        ADD_FAILURE() << "first line: \"" << line << "\"\n" << p.stderr_text();
        return 0;
    }
    return std::stoi(m[1]);
}

TEST(Program, ServesItsOptionsAndStopsCleanly) {
    const std::string record = ::testing::TempDir() + "sim-program-record.jsonl";
    const std::string faults = ::testing::TempDir() + "sim-program-faults.json";
    // The name is the same on every run, so a record left behind by an aborted run could upset the
    // line count below.
    std::remove(record.c_str());
    // The temporary stream closes at the end of this statement, so the faults are on disk before
    // the program starts. With "times" at 1, the first sendText gets 503 and the same request sent
    // again gets 201.
    std::ofstream(faults) << R"([{"path":"/message/*","kind":"status","status":503,"times":1}])";

    auto args = base_args();
    const std::vector<std::string> extra{"--instance",     "tarvo:" + kProgramInstanceKey + ":open",
                                         "--instance",     "fila::close",
                                         "--record",       record,
                                         "--fault-file",   faults,
                                         "--picture-base", "https://fotos.test/"};
    args.insert(args.end(), extra.begin(), extra.end());
    Program p(args);
    const int port = listening_port(p);
    ASSERT_GT(port, 0);

    const Answer state = ask(port, "GET", "/instance/connectionState/tarvo", kProgramInstanceKey);
    EXPECT_EQ(state.json()["instance"]["state"], "open");
    const Answer closed = ask(port, "GET", "/instance/connectionState/fila", kProgramGlobalKey);
    EXPECT_EQ(closed.json()["instance"]["state"], "close");
    const std::string text =
        R"({"number":"5511987654321","textMessage":{"text":"oi"},"options":{"delay":1200}})";
    EXPECT_EQ(ask(port, "POST", "/message/sendText/tarvo", kProgramInstanceKey, text).status, 503);
    EXPECT_EQ(ask(port, "POST", "/message/sendText/tarvo", kProgramInstanceKey, text).status, 201);
    const Answer picture = ask(port, "POST", "/chat/fetchProfilePictureUrl/tarvo",
                               kProgramInstanceKey, R"({"number":"5511987654321"})");
    EXPECT_EQ(picture.json()["profilePictureUrl"],
              "https://fotos.test/_sim/picture/5511987654321.jpg");

    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);

    // Read only after the exit, when the program can write no more to it.
    std::ifstream in(record);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // With exceptions turned off, parse marks a bad line as discarded, so the loop goes on and
        // each bad line is reported.
        EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    }
    // Two connection states, two sends and one picture: the send answered by the fault counts too.
    EXPECT_EQ(lines, 5);
    const std::string log = p.stderr_text();
    // Finding the path first proves that requests are logged, so the missing keys below cannot be
    // due to an empty log.
    EXPECT_NE(log.find("/message/sendText/tarvo"), std::string::npos) << log;
    EXPECT_EQ(log.find(kProgramGlobalKey), std::string::npos) << log;
    EXPECT_EQ(log.find(kProgramInstanceKey), std::string::npos) << log;
    std::remove(record.c_str());
    std::remove(faults.c_str());
}

TEST(Program, StopsOnSigintWhileAnAnswerIsDelayed) {
    const std::string record = ::testing::TempDir() + "sim-program-delayed.jsonl";
    std::remove(record.c_str());
    auto args = base_args();
    args.insert(args.end(), {"--record", record});
    Program p(args);
    const int port = listening_port(p);
    ASSERT_GT(port, 0);
    ASSERT_EQ(ask(port, "POST", "/_sim/fault", kProgramGlobalKey,
                  R"({"path":"/","kind":"delay","delayMs":60000})")
                  .status,
              201);
    // The answer is ignored; the request only has to be pending when the signal comes. Until the
    // join below, use EXPECT and not ASSERT: an early return would destroy a joinable thread,
    // which ends the whole test process.
    std::thread slow([port] { ask(port, "GET", "/", ""); });
    // The signal comes once the request is in the server's hands (recorded before its delay).
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A fresh stream each time sees what was written since; a file that is missing or still empty
    // gives eof.
    while (std::ifstream(record).peek() == std::ifstream::traits_type::eof() &&
           std::chrono::steady_clock::now() < asked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll, not a wait
    }
    const auto before = std::chrono::steady_clock::now();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait_exit(), 0);
    // Five seconds is far below the 60-second delay, so a server that sat out the delay before
    // stopping would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    slow.join();
    std::remove(record.c_str());
}

// A refused command line exits with 2; a certificate that cannot be found exits with 1. Either way
// there must be no stdout line, some message on stderr, and no global key in it.
TEST(Program, RefusesBadCommandLines) {
    const std::string dir = certs_dir();
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {"no global key", {"--cert", dir + "/server.pem", "--key", dir + "/server.key"}, 2},
        {"unknown dialect", {"--dialect", "v3"}, 2},
        {"instance without state", {"--instance", "tarvo:KEY"}, 2},
        {"instance with a bad state", {"--instance", "tarvo:KEY:online"}, 2},
        {"port not a number", {"--port", "80a"}, 2},
        {"unknown option", {"--verbose", "1"}, 2},
        {"missing fault file", {"--fault-file", dir + "/none.json"}, 2},
        {"certificate not found", {"--cert", dir + "/none.pem"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto args = base_args();
        // Later options win, so each case overrides one of the good ones.
        if (std::string(c.what) == "no global key") {
            args = c.args;
        } else {
            args.insert(args.end(), c.args.begin(), c.args.end());
        }
        Program p(args);
        // Returns as soon as the child closes its stdout by exiting, so a refusal does not cost
        // the five seconds.
        EXPECT_EQ(p.first_line(std::chrono::seconds(5)), "");
        EXPECT_EQ(p.wait_exit(), c.exit_code) << p.stderr_text();
        EXPECT_FALSE(p.stderr_text().empty());
        EXPECT_EQ(p.stderr_text().find(kProgramGlobalKey), std::string::npos);
    }
}

}  // namespace
}  // namespace sim_test
