// CPU cost of one StatusInstancia call (HTTPS, a new connection each time, as
// the component makes them), against the curl command line doing the same
// request (its start-up taken off) and against Node's fetch.
//
//   api_request_cost [certificate folder] [calls]
//
// The simulator runs in a process of its own, so only the client's own CPU
// time is counted; ours is getrusage of this process around each call. Every
// figure is the median over the calls: the other work on a shared machine
// only ever adds to a call.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "certificates.h"
#include "client.h"
#include "curl_cost.h"
#include "process.h"
#include "report.h"
#include "simulator_process.h"

namespace {

constexpr int kDefaultCalls = 200;

double oursPerCall(const bench::SimulatorProcess& simulator, const std::string& caFile, int calls) {
    evolution::TApiVaVovazo api;
    api.setEvolutionApiURL(simulator.url());
    api.setCAFile(caFile);
    api.setNomeInstancia(bench::kInstance);
    api.setChaveApi(bench::kInstanceKey);
    std::vector<double> perCall;
    for (int i = 0; i < calls; ++i) {
        const double before = bench::ownCpuSeconds();
        const evolution::TInstanceStatus status = api.StatusInstancia();
        perCall.push_back(bench::ownCpuSeconds() - before);
        if (status.State != "open") throw std::runtime_error("state " + status.State);
    }
    return bench::median(perCall);
}

// Node's CPU per call, or a negative number when there is no node.
double nodePerCall(const bench::SimulatorProcess& simulator, const std::string& caFile, int calls) {
    const std::string node = bench::findProgram("node");
    if (node.empty()) return -1;
    setenv("NODE_EXTRA_CA_CERTS", caFile.c_str(), 1);
    setenv("BENCH_APIKEY", bench::kInstanceKey, 1);
    const bench::Run run = bench::runProcess(
        {node, VEXTO_NODE_STATUS_SCRIPT, simulator.statusUrl(), std::to_string(calls)}, false);
    return std::stod(run.out);
}

std::string millis(double seconds) { return bench::fixed(seconds * 1000, 3) + " ms"; }

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string certificates = bench::certificateFolder(argc, argv);
        const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultCalls;
        const std::string caFile = certificates + "/ca.pem";
        const bench::SimulatorProcess simulator(certificates);

        const double ours = oursPerCall(simulator, caFile, calls);
        const bench::CurlCost curl =
            bench::measureCurl(simulator.statusUrl(), caFile, bench::kInstanceKey, calls);
        const double node = nodePerCall(simulator, caFile, calls);

        std::printf("StatusInstancia, %d calls, median CPU per call (user + system)\n", calls);
        std::printf("  ours (libcurl, in-process)   %s\n", millis(ours).c_str());
        std::printf("  curl CLI                     %s = %s per run - %s for curl --version\n",
                    millis(curl.perCall).c_str(), millis(curl.gross).c_str(),
                    millis(curl.startUp).c_str());
        std::printf("  node fetch                   %s\n",
                    node < 0 ? "(node not available)" : millis(node).c_str());
        std::printf("  curl command: %s\n",
                    bench::curlCommand(simulator.statusUrl(), caFile).c_str());

        bench::Row row;
        row.benchmark = "request cost: StatusInstancia x" + std::to_string(calls) + ", CPU/call";
        row.ours = millis(ours);
        row.reference = "curl " + millis(curl.perCall) + " (" + millis(curl.gross) + " - start " +
                        millis(curl.startUp) + "); node " + (node < 0 ? "n/a" : millis(node));
        row.ratio = ours / curl.perCall;
        row.ratioOf = "curl";
        row.target = "<= 1.00x curl";
        row.met = ours <= curl.perCall;
        row.command = argv[0];
        bench::report(row);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "api_request_cost: %s\n", e.what());
        return 1;
    }
}
