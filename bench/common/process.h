// Child processes measured the same way for every contender: wall time, CPU
// time and peak memory come from wait4, so ours and the reference tools are
// counted alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Run {
    double millis = 0;      // wall time, fork to reaping
    double cpuSeconds = 0;  // user + system of the child
    long peakRssKb = 0;
    std::string out;  // its stdout, unless thrown away
};

// Runs argv (argv[0] is a path); throws when it cannot start or does not exit with 0.
Run runProcess(const std::vector<std::string>& argv, bool discardOutput);

// The path of `name` as the shell would find it on $PATH; empty when there is none.
std::string findProgram(const std::string& name);

// The middle value (the upper one of the two middle values for an even count): other work
// on the machine only ever adds time, so the middle of many runs is steadier than their mean.
double median(std::vector<double> values);

// CPU seconds (user + system) this process has used so far, all threads.
double ownCpuSeconds();

// Bytes this process has read so far through read() and pread(), from files and pipes
// alike (rchar of /proc/self/io; reading that file itself adds its own hundred bytes).
std::uint64_t ownBytesRead();

}  // namespace bench
