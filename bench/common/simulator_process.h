// evolution-sim in a process of its own, so that its work never counts in the
// CPU time or memory of the client being measured. One open instance.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

inline constexpr char kInstance[] = "bench";
inline constexpr char kInstanceKey[] = "benchchave0123456789ab";

class SimulatorProcess {
public:
    // Starts it and waits for its LISTENING line; throws when it does not come.
    // `faultFile`: a JSON array of faults in force from the start (none when empty).
    explicit SimulatorProcess(const std::string& certificates, const std::string& faultFile = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    std::string url() const;  // https://127.0.0.1:PORT
    // The status address of the open instance.
    std::string statusUrl() const;

private:
    void stop();

    pid_t pid_ = -1;
    int output_ = -1;  // kept open: the simulator must never write into a closed pipe
    int port_ = 0;
};

}  // namespace bench
