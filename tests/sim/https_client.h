// A small libcurl client for the simulator's tests: certificate and host checks on, the
// test CA as the only trusted authority.
#pragma once

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <string>

namespace sim_test {

struct Answer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string content_type;

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

struct Call {
    std::string method = "GET";
    std::string path;       // with the query, already encoded
    std::string apikey;     // empty: no "apikey" header
    std::string body;       // sent when method is not GET
    bool json_body = true;  // sends "Content-Type: application/json" with a body
    long timeout_ms = 20000;
};

// `ca_file` is the test CA; `port` the simulator's.
Answer call(const std::string& ca_file, int port, const Call& request);

}  // namespace sim_test
