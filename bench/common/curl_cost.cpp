/*
 * Times whole curl processes through runProcess and takes a bare start off a full request, leaving
 * the CPU time of the request itself. One argument builder serves both the measured run and the
 * printed command, so the two stay in step.
 */
#include "curl_cost.h"

#include <vector>

#include "process.h"

namespace bench {
namespace {

constexpr char kCurl[] = "/usr/bin/curl";

std::vector<std::string> curlArguments(const std::string& url, const std::string& caFile,
                                       const std::string& key) {
    return {kCurl,  "-sS", "--fail",         "-o", "/dev/null", "--cacert",
            caFile, "-H",  "apikey: " + key, url};
}

}  // namespace

CurlCost measureCurl(const std::string& url, const std::string& caFile, const std::string& key,
                     int calls) {
    // Alternated, so that a change in the machine's load falls on both alike.
    const std::vector<std::string> request = curlArguments(url, caFile, key);
    const std::vector<std::string> version = {kCurl, "--version"};
    std::vector<double> requests, starts;
    for (int i = 0; i < calls; ++i) {
        requests.push_back(runProcess(request, true).cpuSeconds);
        starts.push_back(runProcess(version, true).cpuSeconds);
    }
    CurlCost cost;
    cost.gross = median(requests);
    cost.startUp = median(starts);
    // A difference of two medians, not a median of paired differences: 0.030 s gross and 0.012 s
    // start-up give 0.018 s.
    cost.perCall = cost.gross - cost.startUp;
    return cost;
}

std::string curlCommand(const std::string& url, const std::string& caFile) {
    std::string command;
    for (const std::string& a : curlArguments(url, caFile, "$KEY")) {
        // The apikey header holds a space, so it is quoted to stay one argument.
        command += (a.find(' ') != std::string::npos ? "'" + a + "'" : a) + ' ';
    }
    command.pop_back();
    return command;
}

}  // namespace bench
