// Runs vexto-evolution as a process, and the simulator as another one that the
// tests point it at.
#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cli_test {

inline const std::string kGlobalKey = "0123456789abcdef0123456789abcdef";

// The key the simulator gives an instance in these tests (22 lower-case letters
// and digits, like a real one).
std::string keyOf(const std::string& instance);

// The folder the make_test_certs fixture fills; fails the test when unset.
std::string certsDir();
// True when the runs are of the Windows build's program under Wine (VEXTO_WIN_BIN
// names its folder).
bool windowsProgram();

using Environment = std::map<std::string, std::string>;

struct Outcome {
    int code = -1;  // -1: the program crashed or hung
    std::string out;
    std::string err;
    // stdout as JSON; a null document when it is not JSON.
    nlohmann::json document() const;
    // Member names that stdout's JSON gives twice in one object (a parser keeps only one).
    std::vector<std::string> repeatedMembers() const;
};

// Runs the program with exactly `args`, and in an environment holding no key
// and no COLUMNS besides `env`; `input` is its stdin.
Outcome runCli(const std::vector<std::string>& args, const Environment& env = {},
               const std::string& input = {});

struct SimOptions {
    std::string dialect = "v1";
    std::vector<std::string> instances;  // NAME:STATE, each with keyOf(NAME)
    std::string faults;                  // a JSON array for --fault-file, or empty
};

// The simulator on a free port, recording every request; stopped on destruction.
class SimProcess {
public:
    explicit SimProcess(const SimOptions& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const;
    std::vector<nlohmann::json> requests() const;
    // "METHOD path" of a recorded request.
    static std::string requestLine(const nlohmann::json& request);

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// Options that point the program at `sim` for `instance`, trusting the test CA.
std::vector<std::string> connectionArgs(const SimProcess& sim, const std::string& instance);
// The environment that hands it both keys.
Environment keysFor(const std::string& instance);

// `first` followed by `then`.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then);

}  // namespace cli_test
