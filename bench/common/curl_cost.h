// What the same status request costs done with the curl command line, one
// process per request: CPU seconds per call, less what curl spends just
// starting (measured with `curl --version`). Medians of `calls` runs each.
#pragma once

#include <string>

namespace bench {

struct CurlCost {
    double perCall = 0;  // request CPU seconds, start-up taken off
    double gross = 0;    // CPU seconds of one whole `curl` run
    double startUp = 0;  // CPU seconds of one `curl --version`
};

CurlCost measureCurl(const std::string& url, const std::string& caFile, const std::string& key,
                     int calls);

// The command line measureCurl runs, the key shown as $KEY.
std::string curlCommand(const std::string& url, const std::string& caFile);

}  // namespace bench
