// One row of the summary table that bench/run-all prints at the end. Each
// benchmark program hands its rows over through the file named by
// $VEXTO_BENCH_ROWS (one tab-separated line per row); run alone, it prints
// them on stdout instead.
#pragma once

#include <string>

namespace bench {

struct Row {
    std::string benchmark;
    std::string ours;
    std::string reference;  // every reference, with its own figure
    double ratio = 0;       // the quantity the target is judged on
    std::string ratioOf;    // what the ratio divides by, e.g. "curl"
    std::string target;
    bool met = false;
    std::string command;  // what produced the row
};

void report(const Row& row);

// "12.3" with `decimals` digits after the point.
std::string fixed(double value, int decimals);

}  // namespace bench
