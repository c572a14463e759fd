// An HTTPS server on 127.0.0.1 for wire tests of the client: it records every
// request exactly as it arrived and answers from a script.
//
//   FakeServer server;                           // server.pem of the test CA
//   server.reply({201, R"({"key":{"id":"ABC"}})"});
//   TApiVaVovazo api;
//   api.setEvolutionApiURL(server.baseUrl());
//   api.setCAFile(FakeServer::caFile());
//   ...
//   RecordedRequest r = server.lastRequest();    // r.method, r.target, r.body, r.header("apikey")
//
// Replies are used in order, one per request; the last one repeats. A reply
// with `hold` set waits until release() (or the server's end) before answering,
// to simulate a server that hangs or to keep a worker busy.
// Certificates come from the folder in the VEXTO_TEST_CERTS environment
// variable (made by the CTest fixture "certs").
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace evolution::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent (still percent-encoded)
    std::string body;
    httplib::Headers headers;

    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const;
    // Header names the client sent, other than the ones every HTTP client sends.
    std::vector<std::string> customHeaderNames() const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool hold = false;
};

class FakeServer {
public:
    // `certificate` names a pair <name>.pem/<name>.key in the certificate folder.
    explicit FakeServer(const std::string& certificate = "server");
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::string baseUrl() const;  // "https://127.0.0.1:<port>"
    int port() const { return port_; }

    void reply(Reply reply);  // appends to the script
    void release();           // lets held replies go
    // Waits until `count` requests have arrived (held ones included); false on time-out.
    bool waitForRequests(std::size_t count, int timeoutMs = 5000);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    RecordedRequest lastRequest() const;  // fails the test when there is none

    static std::string certsDir();
    static std::string caFile() { return certsDir() + "/ca.pem"; }

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::vector<Reply> script_;
    std::size_t next_ = 0;
    bool released_ = false;
};

}  // namespace evolution::testing
