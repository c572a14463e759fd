// Peak memory of a large media send: EnviarMensagemDeMidia of a 16 MiB and a
// 64 MiB document to an HTTPS server on 127.0.0.1, as peak RSS growth (VmHWM
// over the RSS just before the send) against the file size; then the same
// sends by bench/api/node-send.mjs (Node's readFile + base64 + JSON.stringify
// + fetch) when `node` is on the PATH.
//
//   api_media_memory [certificate folder]
//
// The server runs in a child
// process, so that only the client's memory is measured; it reads each body
// in pieces and throws it away.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "certificates.h"
#include "client.h"
#include "process.h"
#include "report.h"

namespace {

constexpr long kMebibyte = 1L << 20;
const long kSizesMiB[] = {16, 64};

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Makes VmHWM start again from the current RSS.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs the throw-away server in a child process; returns its port.
int startServer(const std::string& certs, pid_t& child) {
    int ports[2];
    if (pipe(ports) != 0) return -1;
    child = fork();
    if (child == 0) {
        close(ports[0]);
        httplib::SSLServer server((certs + "/server.pem").c_str(), (certs + "/server.key").c_str());
        server.set_tcp_nodelay(true);
        server.Post(".*", [](const httplib::Request&, httplib::Response& res,
                             const httplib::ContentReader& read) {
            std::size_t received = 0;
            read([&](const char*, std::size_t n) {
                received += n;
                return true;
            });
            res.status = 201;
            res.set_content(R"({"key":{"id":"BENCH)" + std::to_string(received) + "\"}}",
                            "application/json");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
        close(ports[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(ports[1]);
    int port = -1;
    if (read(ports[0], &port, sizeof port) != sizeof port) port = -1;
    close(ports[0]);
    return port;
}

// A file of `bytes` bytes, written in pieces so the bench never holds it.
std::string makeFile(const std::filesystem::path& folder, long mebibytes) {
    const auto path = folder / ("document-" + std::to_string(mebibytes) + "MiB.pdf");
    std::ofstream out(path, std::ios::binary);
    std::string piece(kMebibyte, '\0');
    unsigned state = 12345;
    for (long m = 0; m < mebibytes; ++m) {
        for (char& c : piece) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return path.string();
}

// Node's peak RSS growth in MiB, or a negative number when there is no node.
double runNode(const std::string& url, const std::string& certs, const std::string& file) {
    const std::string node = bench::findProgram("node");
    if (node.empty()) {
        std::cout << "  (node not available)\n";
        return -1;
    }
    setenv("NODE_EXTRA_CA_CERTS", (certs + "/ca.pem").c_str(), 1);
    const bench::Run run = bench::runProcess({node, VEXTO_NODE_SCRIPT, url, file}, false);
    std::cout << run.out;
    double growth = -1;
    const auto at = run.out.find("peak RSS growth");
    if (at != std::string::npos) std::sscanf(run.out.c_str() + at, "peak RSS growth %lf", &growth);
    return growth;
}

void reportSend(long mebibytes, double oursMiB, double nodeMiB, const char* command) {
    bench::Row row;
    row.benchmark = "media send " + std::to_string(mebibytes) + " MiB: peak RSS growth";
    row.ours = bench::fixed(oursMiB, 1) + " MiB";
    row.reference = "file " + std::to_string(mebibytes) + " MiB; node " +
                    (nodeMiB < 0 ? "n/a"
                                 : bench::fixed(nodeMiB, 1) + " MiB (" +
                                       bench::fixed(nodeMiB / mebibytes, 2) + "x file)");
    row.ratio = oursMiB / double(mebibytes);
    row.ratioOf = "file";
    row.target = "<= 2.00x file";
    row.met = row.ratio <= 2.0;
    row.command = command;
    bench::report(row);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string certs = bench::certificateFolder(argc, argv);
    pid_t server = -1;
    const int port = startServer(certs, server);
    if (port <= 0) {
        std::cerr << "cannot start the server\n";
        return 1;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(port);
    const auto folder =
        std::filesystem::temp_directory_path() / ("vexto-media-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::vector<std::string> files;
    for (const long size : kSizesMiB) files.push_back(makeFile(folder, size));

    std::vector<double> oursMiB;
    std::cout << "EnviarMensagemDeMidia (C++ client, libcurl, streamed base64 body)\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        evolution::TApiVaVovazo api;
        api.setEvolutionApiURL(url);
        api.setCAFile(certs + "/ca.pem");
        api.setNomeInstancia("bench");
        api.setChaveApi("benchkey");
        resetPeak();
        const long before = statusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const std::string id = api.EnviarMensagemDeMidia("11987654321", "", "bench", files[i]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long growth = statusKiB("VmHWM:") - before;
        const double ratio = static_cast<double>(growth) * 1024 / (kSizesMiB[i] * kMebibyte);
        oursMiB.push_back(growth / 1024.0);
        std::printf("  %3ld MiB file: peak RSS growth %7.1f MiB = %.2f x file size, %.2f s (%s)\n",
                    kSizesMiB[i], growth / 1024.0, ratio, seconds, id.c_str());
    }

    std::cout << "node-send.mjs (Node "
              << "readFile + base64 + JSON.stringify + fetch)\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        reportSend(kSizesMiB[i], oursMiB[i], runNode(url, certs, files[i]), argv[0]);
    }

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
