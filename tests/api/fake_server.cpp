/*
 * Runs a scripted HTTPS server on a thread of its own, while the test thread fills the script and
 * reads the recorded requests. Each request passes through handle(), which records it, wakes
 * anyone waiting, picks the next reply and may hold it back. The script, the records and the
 * release flag are shared between threads and guarded by one mutex; one condition variable
 * announces both new requests and the release. Replies should be scripted before the call that
 * needs them.
 */
#include "fake_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace evolution::testing {

std::string RecordedRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    // A missing header and an empty one both give an empty string; hasHeader() tells them apart.
    return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::customHeaderNames() const {
    // What any HTTP client adds, plus what cpp-httplib adds to its own view.
    static const char* const kStandard[] = {"Host",        "Accept",      "Content-Length",
                                            "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                            "LOCAL_PORT"};
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) {
        bool standard = false;
        for (const char* s : kStandard) standard = standard || same(name, s);
        // User-Agent is not in the standard list, so a client that sends one has it reported here
        // as custom.
        if (!standard) names.push_back(name);
    }
    return names;
}

std::string FakeServer::certsDir() {
    const char* dir = std::getenv("VEXTO_TEST_CERTS");
    if (!dir || !*dir) throw std::runtime_error("VEXTO_TEST_CERTS is not set");
    return dir;
}

FakeServer::FakeServer(const std::string& certificate) {
    const std::string base = certsDir() + "/" + certificate;
    server_ =
        std::make_unique<httplib::SSLServer>((base + ".pem").c_str(), (base + ".key").c_str());
    if (!server_->is_valid()) throw std::runtime_error("cannot load " + base + ".pem/.key");
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        handle(req, res);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    server_->set_tcp_nodelay(true);  // small writes would otherwise wait for delayed ACKs
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    // The port is already bound, so baseUrl() is valid by now. The wait below keeps the
    // constructor from returning before the server is running.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    // Must come before stop() and join(): a handler still waiting on a held reply would keep the
    // server's thread from ending.
    release();
    server_->stop();
    thread_.join();
}

std::string FakeServer::baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void FakeServer::reply(Reply reply) {
    const std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

void FakeServer::release() {
    const std::lock_guard lock(mutex_);
    // Never reset, so held replies that are reached later are answered without waiting.
    released_ = true;
    changed_.notify_all();
}

bool FakeServer::waitForRequests(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The condition is checked again on each wake-up, since release() signals the same variable.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

std::vector<RecordedRequest> FakeServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeServer::requestCount() const {
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

RecordedRequest FakeServer::lastRequest() const {
    const std::lock_guard lock(mutex_);
    if (requests_.empty()) {
        ADD_FAILURE() << "the server received no request";
        return {};
    }
    return requests_.back();
}

void FakeServer::handle(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    // Recorded before any hold, so that waitForRequests() can see a request whose answer is still
    // pending.
    requests_.push_back({request.method, request.target, request.body, request.headers});
    changed_.notify_all();
    Reply reply;
    if (!script_.empty()) {
        // With two replies, requests 1, 2 and 3 get entries 0, 1 and 1. An empty script leaves the
        // default reply, status 200 with no body.
        reply = script_[std::min(next_, script_.size() - 1)];
        ++next_;
    }
    // Waiting gives up the mutex, so the test and other requests can go on meanwhile.
    if (reply.hold) changed_.wait(lock, [&] { return released_; });
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace evolution::testing
