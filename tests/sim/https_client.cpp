/*
 * Performs one HTTPS request per call against the local simulator and gathers the outcome in an
 * Answer. Each call uses a fresh libcurl handle, so no connection or option carries over to the
 * next. Transfer errors are returned in the code and not thrown, next to whatever status and body
 * had already arrived.
 */
#include "https_client.h"

#include <memory>

namespace sim_test {

namespace {

struct EasyCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs once per received chunk, so a cut answer keeps its first part. Returning any other number
// than the bytes offered makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

Answer call(const std::string& ca_file, int port, const Call& request) {
    std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    Answer answer;
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + request.path;
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);

    curl_slist* raw_headers = nullptr;
    if (!request.apikey.empty()) {
        raw_headers = curl_slist_append(raw_headers, ("apikey: " + request.apikey).c_str());
    }
    if (request.method != "GET" && request.json_body && !request.body.empty()) {
        raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    }
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, ListCleanup> headers(raw_headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // A DELETE without a body sends none, while a POST with an empty one still announces
        // length zero. The body is not copied either.
        if (request.method != "DELETE" || !request.body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        }
    }
    answer.code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    // The text belongs to the handle, so it is copied before the handle is freed. It stays null
    // when no content type came.
    const char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) answer.content_type = type;
    return answer;
}

}  // namespace sim_test
