// How long the dispatcher's lookup takes on a large queue: a DOCENV whose rows are all sent
// ("E") except the last, scanned with the filter " STATUS <> 'E'  " for the first pending
// row. Compared with reading the file once (cat, warm cache) and with python3-dbf doing the
// same lookup. Each contender runs as its own process, so wall time and peak memory are
// measured the same way for all three.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "queue_file.h"
#include "report.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::median;
using bench::Run;
using bench::runProcess;

constexpr const char* kFilter = " STATUS <> 'E'  ";

// The child side: the dispatcher's lookup, printing the row found and the scan's own time.
// As the dispatcher does it, the filter is on before the table opens, so opening is the one
// pass over the file (switching the filter on after opening moves to the first row, and a
// first() after that makes a second pass).
int scan(const fs::path& folder) {
    const auto start = Clock::now();
    store::Environment env;
    env.registerAlias("SisRaiz", folder);
    store::Table table(env, "SisRaiz", "DOCENV.dbf");
    table.setFilter(kFilter);
    table.setFiltered(true);
    table.open();
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%u %.2f\n", table.recNo(), millis);
    return table.isEmpty() ? 1 : 0;
}

const char* kPythonLookup = R"(
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)
for r in t:
    if not dbf.is_deleted(r) and r.status.rstrip() != 'E':
        print(dbf.recno(r) + 1); break
t.close()
)";

std::vector<std::uint32_t> parseRows(const std::string& text) {
    std::vector<std::uint32_t> rows;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) rows.push_back(std::stoul(item));
    return rows;
}

struct SizeResult {
    std::uint32_t rows = 0;
    double fileMb = 0;
    double catMs = 0, storeMs = 0, inProcessMs = 0, pythonMs = 0;
    double catCpuMs = 0, storeCpuMs = 0;  // user + system
    long storeRssKb = 0, pythonRssKb = 0;
};

SizeResult measureSize(const fs::path& dir, std::uint32_t rows, int repeat) {
    const fs::path folder = dir / std::to_string(rows);
    fs::create_directories(folder);
    const fs::path table = folder / "DOCENV.dbf";
    bench::makeQueue(table, rows, bench::QueueRows::LastPending);
    runProcess({"/bin/cat", table.string()}, true);  // warm the page cache
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::vector<double> cat, store, inProcess, catCpu, storeCpu;
    SizeResult result;
    result.rows = rows;
    result.fileMb = double(fs::file_size(table)) / 1e6;
    for (int r = 0; r < repeat; ++r) {
        const Run catRun = runProcess({"/bin/cat", table.string()}, true);
        cat.push_back(catRun.millis);
        catCpu.push_back(catRun.cpuSeconds * 1000);
        const Run run = runProcess({self, "--scan", folder.string()}, false);
        unsigned found = 0;
        double millis = 0;
        std::sscanf(run.out.c_str(), "%u %lf", &found, &millis);
        if (found != rows) throw std::runtime_error("scan found row " + run.out);
        store.push_back(run.millis);
        storeCpu.push_back(run.cpuSeconds * 1000);
        inProcess.push_back(millis);
        result.storeRssKb = std::max(result.storeRssKb, run.peakRssKb);
    }
    const Run python = runProcess({"/usr/bin/python3", "-c", kPythonLookup, table.string()}, false);
    if (std::stoul(python.out) != rows) throw std::runtime_error("python found " + python.out);
    fs::remove_all(folder);

    result.catMs = median(cat);
    result.storeMs = median(store);
    result.catCpuMs = median(catCpu);
    result.storeCpuMs = median(storeCpu);
    result.inProcessMs = median(inProcess);
    result.pythonMs = python.millis;
    result.pythonRssKb = python.peakRssKb;
    return result;
}

void printSize(const SizeResult& r) {
    std::printf("%-8u %8.1f %9.1f %9.1f %6.2fx %8.1f %9.1f %7.1fMB %8.1fms %10.0f %6.0fx %9.1fMB\n",
                r.rows, r.fileMb, r.catMs, r.storeMs, r.storeMs / r.catMs, r.catCpuMs, r.storeCpuMs,
                double(r.storeRssKb) / 1024, r.inProcessMs, r.pythonMs, r.pythonMs / r.catMs,
                double(r.pythonRssKb) / 1024);
}

std::string megabytes(long kilobytes) { return bench::fixed(double(kilobytes) / 1024, 1) + " MB"; }

// One time row per size, then one row on whether peak memory grows with the table.
void reportRows(const std::vector<SizeResult>& results, const std::string& command) {
    for (const SizeResult& r : results) {
        bench::Row row;
        row.benchmark = "queue scan " + std::to_string(r.rows) + " rows: first pending row";
        row.ours =
            bench::fixed(r.storeMs, 1) + " ms (CPU " + bench::fixed(r.storeCpuMs, 1) + " ms)";
        row.reference = "cat " + bench::fixed(r.catMs, 1) + " ms (CPU " +
                        bench::fixed(r.catCpuMs, 1) + " ms); python3-dbf " +
                        bench::fixed(r.pythonMs, 0) + " ms (" +
                        bench::fixed(r.pythonMs / r.catMs, 0) + "x cat)";
        row.ratio = r.storeMs / r.catMs;
        row.ratioOf = "cat";
        row.target = "<= 1.30x cat";
        row.met = row.ratio <= 1.3;
        row.command = command + " --rows " + std::to_string(r.rows);
        bench::report(row);
    }
    if (results.size() < 2) return;
    const SizeResult &small = results.front(), &large = results.back();
    bench::Row row;
    row.benchmark = "queue scan peak RSS, " + std::to_string(small.rows) + " -> " +
                    std::to_string(large.rows) + " rows";
    row.ours = megabytes(small.storeRssKb) + " -> " + megabytes(large.storeRssKb);
    row.reference =
        "python3-dbf " + megabytes(small.pythonRssKb) + " -> " + megabytes(large.pythonRssKb);
    row.ratio = double(large.storeRssKb) / double(small.storeRssKb);
    row.ratioOf = "the " + std::to_string(small.rows) + "-row table";
    // A few pages of slack: the allocator and the kernel's accounting are not exact.
    row.target = "flat (<= 1.10x)";
    row.met = row.ratio <= 1.10;
    row.command = command;
    bench::report(row);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scan(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
            bench::makeQueue(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])),
                             bench::QueueRows::LastPending);
            return 0;
        }
        std::vector<std::uint32_t> rowCounts = {50000, 200000};
        int repeat = 11;
        fs::path dir;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--rows")
                rowCounts = parseRows(argv[i + 1]);
            else if (option == "--repeat")
                repeat = std::max(1, std::atoi(argv[i + 1]));
            else if (option == "--dir")
                dir = argv[i + 1];
            else
                throw std::runtime_error("unknown option " + option);
        }
        const bool ownDir = dir.empty();
        if (ownDir) {
            std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
            if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
            dir = pattern;
        }

        std::printf("%-8s %8s %9s %9s %7s %8s %9s %9s %10s %10s %7s %11s\n", "rows", "file MB",
                    "cat ms", "store ms", "ratio", "cat CPU", "store CPU", "store RSS", "(in-proc)",
                    "python ms", "ratio", "python RSS");
        std::vector<SizeResult> results;
        for (const std::uint32_t rows : rowCounts) {
            results.push_back(measureSize(dir, rows, repeat));
            printSize(results.back());
        }
        if (ownDir) fs::remove_all(dir);
        std::printf(
            "median of %d runs; python once. ratio = wall time / cat wall time; CPU in ms\n",
            repeat);
        reportRows(results, argv[0]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
}
