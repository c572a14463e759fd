// How long the dispatcher's lookup takes on a large queue: a DOCENV whose rows are all sent
// ("E") except the last, scanned with the filter " STATUS <> 'E'  " for the first pending
// row. Compared with reading the file once (cat, warm cache) and with python3-dbf doing the
// same lookup. Each contender runs as its own process, so wall time and peak memory are
// measured the same way for all three.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "store/dbf_format.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kFilter = " STATUS <> 'E'  ";

struct Run {
    double millis = 0;
    long peakRssKb = 0;
    std::string out;
};

// Runs argv with stdout captured (or thrown away) and returns wall time and peak RSS.
Run runProcess(const std::vector<std::string>& argv, bool discardOutput) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);  // or the child would print our buffered lines again
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (discardOutput) {
            std::freopen("/dev/null", "w", stdout);
        } else {
            dup2(pipeFds[1], STDOUT_FILENO);
        }
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> raw;
        for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Run run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peakRssKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + std::string(" failed"));
    }
    return run;
}

std::string fixturesTool() {
    const char* folder = std::getenv("VEXTO_FIXTURES_TOOLS");
    return std::string(folder && *folder ? folder : VEXTO_FIXTURES_TOOLS_DIR) + "/make_tables.py";
}

// make_tables.py writes a one-row table, so the layout is python3-dbf's own FoxPro layout;
// the rows are then copies of that record, written in one sequential pass.
void makeQueue(const fs::path& path, std::uint32_t rows) {
    runProcess({"/bin/sh", "-c",
                "echo '[{\"STATUS\": \"E\", \"WHATSAPP\": \"5511999990001\", \"MSGDOC\": "
                "\"Mensagem de teste enviada\", \"PATH_DOC\": \"\", \"DATA\": \"2024-03-15\", "
                "\"VALOR\": 1.5}]' | /usr/bin/python3 " +
                    fixturesTool() + " docenv " + path.string() + " --format fp --rows -"},
               true);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    const auto layout = store::parseLayout(image, image.size());
    std::vector<std::uint8_t> header(image.begin(), image.begin() + layout.headerLength);
    store::writeLe32(header.data() + store::kRecordCountOffset, rows);
    std::vector<std::uint8_t> record(image.begin() + layout.headerLength,
                                     image.begin() + layout.headerLength + layout.recordLength);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    std::vector<std::uint8_t> chunk;
    const std::size_t perChunk = 4096;
    for (std::uint32_t written = 0; written < rows;) {
        chunk.clear();
        for (std::size_t i = 0; i < perChunk && written < rows; ++i, ++written) {
            chunk.insert(chunk.end(), record.begin(), record.end());
            if (written + 1 == rows) chunk[chunk.size() - record.size() + 1] = ' ';  // STATUS
        }
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    }
    out.put(char(store::kEndOfFile));
}

// The child side: the dispatcher's lookup, printing the row found and the scan's own time.
int scan(const fs::path& folder) {
    const auto start = Clock::now();
    store::Environment env;
    env.registerAlias("SisRaiz", folder);
    store::Table table(env, "SisRaiz", "DOCENV.dbf");
    table.setFilter(kFilter);
    table.open();
    table.setFiltered(true);
    table.first();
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::uint32_t> parseRows(const std::string& text) {
    std::vector<std::uint32_t> rows;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) rows.push_back(std::stoul(item));
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scan(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
            makeQueue(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])));
            return 0;
        }
        std::vector<std::uint32_t> rowCounts = {50000, 200000};
        int repeat = 5;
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
        const std::string self = fs::canonical("/proc/self/exe").string();

        std::printf("%-8s %8s %9s %9s %7s %9s %10s %10s %7s %11s\n", "rows", "file MB", "cat ms",
                    "store ms", "ratio", "store RSS", "(in-proc)", "python ms", "ratio",
                    "python RSS");
        for (const std::uint32_t rows : rowCounts) {
            const fs::path folder = dir / std::to_string(rows);
            fs::create_directories(folder);
            const fs::path table = folder / "DOCENV.dbf";
            makeQueue(table, rows);
            runProcess({"/bin/cat", table.string()}, true);  // warm the page cache

            std::vector<double> cat, store, inProcess;
            long storeRss = 0;
            for (int r = 0; r < repeat; ++r) {
                cat.push_back(runProcess({"/bin/cat", table.string()}, true).millis);
                const Run run = runProcess({self, "--scan", folder.string()}, false);
                unsigned found = 0;
                double millis = 0;
                std::sscanf(run.out.c_str(), "%u %lf", &found, &millis);
                if (found != rows) throw std::runtime_error("scan found row " + run.out);
                store.push_back(run.millis);
                inProcess.push_back(millis);
                storeRss = std::max(storeRss, run.peakRssKb);
            }
            const Run python =
                runProcess({"/usr/bin/python3", "-c", kPythonLookup, table.string()}, false);
            if (std::stoul(python.out) != rows)
                throw std::runtime_error("python found " + python.out);

            const double catMs = median(cat), storeMs = median(store);
            std::printf("%-8u %8.1f %9.1f %9.1f %6.2fx %7.1fMB %8.1fms %10.0f %6.0fx %9.1fMB\n",
                        rows, double(fs::file_size(table)) / 1e6, catMs, storeMs, storeMs / catMs,
                        double(storeRss) / 1024, median(inProcess), python.millis,
                        python.millis / catMs, double(python.peakRssKb) / 1024);
            fs::remove_all(folder);
        }
        if (ownDir) fs::remove_all(dir);
        std::printf("median of %d runs; python once. ratio = time / cat time\n", repeat);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
}
