#include "request.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>

#include "ca_file.h"
#include "charset.h"
#include "errors.h"

namespace evolution {

namespace {

// A hostile or broken server must not be able to fill the memory.
constexpr std::size_t kMaxResponseBytes = 256u << 20;
constexpr std::uint64_t kMebibyte = 1u << 20;

// curl's objects must go back through curl's own functions; as deleters these also run when a
// later step throws.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// call_once keeps threads from initialising curl at the same time. The result is static too, so
// after a failed start each later call throws again instead of going on with an unusable library.
void initCurlOnce() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw TransportError(
            std::string("Falha ao iniciar a biblioteca HTTP: ") + curl_easy_strerror(result),
            Delivery::NotSent);
    }
}

// The four-iterator form of equal also compares lengths, so a prefix does not match. Only ASCII
// letters are folded, which is enough for header names.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The length 3 is given because the literal would otherwise end at its own NUL and that character
// would not be searched for.
bool hasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Narrower than what HTTP allows in a header name: letters, digits, "-" and "_", and at least one
// of them.
bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// Values that end up in the request head are checked before anything is
// sent: a line break would let a setting inject headers of its own.
void checkHeader(const Header& header) {
    if (!isToken(header.name)) {
        throw TransportError("Nome de cabeçalho HTTP inválido: \"" + header.name + "\"",
                             Delivery::NotSent);
    }
    if (hasLineBreakOrNul(header.value)) {
        // The message names the header but leaves out its value, which may be an API key.
        throw TransportError(
            "O valor do cabeçalho \"" + header.name + "\" contém quebra de linha ou caractere nulo",
            Delivery::NotSent);
    }
}

void checkUrl(const std::string& url) {
    const bool bad = std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
    if (bad)
        throw TransportError("URL do servidor inválida (espaço ou caractere de controle)",
                             Delivery::NotSent, TransportFault::Refused);
}

// Any kind but Global gets the instance key, so None has to be sorted out before the call, as
// headersFor does.
std::string keyFor(const ClientSettings& settings, KeyKind kind) {
    return kind == KeyKind::Global ? settings.GlobalAPI : settings.ChaveApi;
}

// A body that is present but empty still counts and gets its Content-Type; only a request with
// neither body nor stream has none.
bool sendsBody(const Request& request) {
    return request.body.has_value() || request.stream != nullptr;
}

// POST and PUT always carry a body, if only an empty one.
bool isUpload(const Request& request) {
    return sendsBody(request) || request.method == "POST" || request.method == "PUT";
}

// The request's own headers come last and win. An extra "content-type" replaces the value of
// "Content-Type" but keeps that name and place, and of two extras with the same name the later one
// stays.
std::vector<Header> headersFor(const ClientSettings& settings, const Request& request) {
    std::vector<Header> headers;
    if (request.key != KeyKind::None) headers.push_back({"apikey", keyFor(settings, request.key)});
    if (sendsBody(request)) headers.push_back({"Content-Type", "application/json"});
    for (const Header& extra : request.headers) {
        auto same = std::find_if(headers.begin(), headers.end(), [&](const Header& h) {
            return equalsIgnoringCase(h.name, extra.name);
        });
        if (same != headers.end()) {
            same->value = extra.value;
        } else {
            headers.push_back(extra);
        }
    }
    return headers;
}

CurlList headerList(const std::vector<Header>& headers, const Request& request) {
    CurlList list;
    auto append = [&](const std::string& line) {
        // On failure curl returns null and leaves the old list as it was, so list must keep owning
        // it until the new head is known.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) throw TransportError("Sem memória para os cabeçalhos HTTP", Delivery::NotSent);
        // The grown list contains the old nodes. Without the release, reset would free them and
        // leave the new head pointing at freed memory.
        list.release();
        list.reset(grown);
    };
    for (const Header& h : headers) {
        checkHeader(h);
        // "Name;" is how curl sends a header with an empty value.
        append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    // curl adds these by itself; the server gets neither.
    append("Expect:");
    const bool hasContentType = std::any_of(headers.begin(), headers.end(), [](const Header& h) {
        return equalsIgnoringCase(h.name, "Content-Type");
    });
    // Left alone, curl labels a POST as form data. A name with nothing after the colon makes it
    // leave the header out.
    if (isUpload(request) && !hasContentType) append("Content-Type:");
    return list;
}

// An unreadable file looks the same as an empty one here, so a caller that must tell them apart
// opens the file itself first.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Zero and negative settings mean "not set". Passed on as it is, a zero would switch off curl's
// total time limit and its stall check.
long orDefault(long value, long fallback) { return value > 0 ? value : fallback; }

// What the callbacks fill while curl runs.
struct Transfer {
    std::string body;
    std::string statusLine;
    std::string contentType;
    std::size_t limit = kMaxResponseBytes;
    // Set by onBody when it stops the transfer; curl itself reports only a write error.
    bool tooLarge = false;
    BodyStream* stream = nullptr;
    // An exception must not travel through curl's C code, so onRead parks it here and
    // throwTransport raises it again.
    std::exception_ptr streamError;
};

// Runs once per chunk, so it also catches an answer that announces no length. A body of exactly
// the limit passes. Returning fewer bytes than were delivered is how curl is told to stop.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Header lines arrive with their line ending. The result is a view into curl's buffer, so callers
// copy it into a string before the callback returns.
std::string_view trimLine(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// curl calls this once per header line, without a closing NUL, hence the view with a length.
// "Content-Type: text/html\r\n" leaves "text/html". Each path returns the full count, since any
// other number would end the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response head (after an interim 1xx): forget the previous one.
        transfer->statusLine = trimLine(line);
        transfer->contentType.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        equalsIgnoringCase(line.substr(0, colon), "Content-Type")) {
        transfer->contentType = trimLine(line.substr(colon + 1));
    }
    return bytes;
}

// Runs on curl's demand while the body is sent. setMethodAndBody must have set transfer->stream,
// which it does together with this callback.
std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    try {
        return transfer->stream->read(buffer, size * count);
    } catch (...) {
        transfer->streamError = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

// curl_easy_setopt is variadic and converts nothing, so the value must already have the type the
// option expects: long for flags and times, curl_off_t for sizes. That is why callers write 1L and
// cast.
template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result != CURLE_OK) {
        throw TransportError(
            std::string("Falha ao configurar a requisição HTTP: ") + curl_easy_strerror(result),
            Delivery::NotSent);
    }
}

void setMethodAndBody(CURL* handle, const Request& request, Transfer& transfer) {
    if (!isUpload(request)) {
        if (request.method == "GET") {
            setOption(handle, CURLOPT_HTTPGET, 1L);
        } else {
            setOption(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        return;
    }
    // PUT also starts as a POST, because that makes curl send a body; the custom request at the
    // end only replaces the method word.
    setOption(handle, CURLOPT_POST, 1L);
    if (request.stream) {
        transfer.stream = request.stream;
        setOption(handle, CURLOPT_READFUNCTION, &onRead);
        setOption(handle, CURLOPT_READDATA, &transfer);
        // Knowing the size, curl sends a Content-Length instead of chunks. The stream must
        // therefore deliver exactly as many bytes as size() promises.
        setOption(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(request.stream->size()));
    } else {
        // curl sends straight from the request's own bytes, without a copy.
        static const char kEmpty[] = "";
        // A null pointer would make curl fetch the body through the read callback, so a missing
        // body needs a real address and a length of 0.
        const bool empty = !request.body || request.body->empty();
        setOption(handle, CURLOPT_POSTFIELDS, empty ? kEmpty : request.body->data());
        setOption(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(empty ? 0 : request.body->size()));
    }
    if (request.method != "POST") setOption(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

std::uint64_t bodySize(const Request& request) {
    if (request.stream) return request.stream->size();
    return request.body ? request.body->size() : 0;
}

void setSafety(CURL* handle, const ClientSettings& settings, const Request& request) {
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    // A plain "http" address fails inside curl as an unsupported protocol, before any connection,
    // and so counts as NotSent.
    setOption(handle, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect comes back as an ordinary 3xx status, which perform throws as an error. The API
    // key is thus not carried on to an address the server names.
    setOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(handle, CURLOPT_PROXY, "");
    // The star matches each host, so a proxy set in the environment is not used.
    setOption(handle, CURLOPT_NOPROXY, "*");
    // HTTP/1.1 keeps the reason phrase in the status line that errors carry.
    setOption(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate be issued for the host name in the URL; the peer check above
    // only proves who signed it.
    setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(handle, CURLOPT_SSLVERSION,
              static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                  static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
    // Windows checks whether the certificate was revoked, and fails outright where the
    // list cannot be had (a private CA has none); a check that cannot be made is let
    // pass there, a certificate listed as revoked is still refused. OpenSSL ignores it.
    setOption(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    const TimeoutSettings defaults;
    const TimeoutSettings& t = settings.Timeouts;
    setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, orDefault(t.connectMs, defaults.connectMs));
    // The total grows with the body, so that a large upload is not cut off by a limit meant for
    // short messages.
    setOption(handle, CURLOPT_TIMEOUT_MS, totalTimeoutMs(t, bodySize(request)));
    // Together with the next option: a transfer averaging under one byte per second for
    // stallSeconds is ended, without waiting for the total time.
    setOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(handle, CURLOPT_LOW_SPEED_TIME, orDefault(t.stallSeconds, defaults.stallSeconds));
}

// The CA file's own bytes, read by the project's file calls (curl would open the path
// through the system's narrow, code-page calls on Windows, which miss any folder named
// outside that code page); a file that cannot serve is a fault of the settings.
std::string caFileBytes(const std::string& caFile) {
    CaFileContents contents = readCaFile(caFile);
    if (contents.fault != CaFileFault::None) {
        // The settings' check at start found the file whole: one that holds no certificate
        // now was replaced, a fault of the settings; one that cannot be read now may sit on a
        // network drive that dropped for a moment, and passes like any failed exchange.
        const TransportFault fault = contents.fault == CaFileFault::NoCertificate
                                         ? TransportFault::CaFile
                                         : TransportFault::CaFileUnreadable;
        throw TransportError(caFileFaultText(contents.fault, caFile), Delivery::NotSent, fault);
    }
    return std::move(contents.pem);
}

// Makes curl trust the CA file on top of the system's CAs, always handed over as bytes.
// Where curl has the system's CA folder (looked up per certificate), the bytes can simply
// be the file's; otherwise they become the system's bundle plus the file, which costs
// reading and parsing every system CA on each call.
void addPrivateCa(CURL* handle, const std::string& caFile, std::string& bundle) {
    char* systemFolder = nullptr;
    std::error_code ignored;
    if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &systemFolder) == CURLE_OK && systemFolder &&
        std::filesystem::is_directory(systemFolder, ignored)) {
        bundle = caFileBytes(caFile);
    } else {
        bundle = trustBundle(caFile);
    }
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
    setOption(handle, CURLOPT_CAINFO_BLOB, &blob);
}

// Codes that say no connection to the server was ever made: nothing of the request left.
constexpr CURLcode kNeverConnected[] = {
    CURLE_UNSUPPORTED_PROTOCOL,     CURLE_URL_MALFORMAT,       CURLE_COULDNT_RESOLVE_PROXY,
    CURLE_COULDNT_RESOLVE_HOST,     CURLE_COULDNT_CONNECT,     CURLE_SSL_CONNECT_ERROR,
    CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CERTPROBLEM,     CURLE_SSL_CIPHER,
    CURLE_SSL_CACERT_BADFILE,       CURLE_SSL_ENGINE_NOTFOUND, CURLE_SSL_ENGINE_SETFAILED,
};

// Whether the failed request can have reached the server. A time-out is the same code
// before and after sending; curl's count of request bytes written tells them apart.
Delivery deliveryOf(CURL* handle, CURLcode code) {
    if (std::find(std::begin(kNeverConnected), std::end(kNeverConnected), code) !=
        std::end(kNeverConnected)) {
        return Delivery::NotSent;
    }
    // If the count cannot be had, or is above zero, the answer is Unknown: part of the request may
    // have arrived, and only a certain "not sent" makes a repeat harmless.
    long requestBytes = 0;
    if (curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK &&
        requestBytes == 0) {
        return Delivery::NotSent;
    }
    return Delivery::Unknown;
}

// The host (and port) of `url`, as the failure's words name it.
std::string hostOf(const std::string& url) {
    std::string_view rest(url);
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
    }
    return std::string(rest.substr(0, rest.find('/')));
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

bool mentions(const std::string& lowerText, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return lowerText.find(word) != std::string::npos; });
}

// Which certificate check failed. curl gives one code for them all; its text, from OpenSSL
// ("no alternative certificate subject name matches target host name", "certificate has
// expired") or from Schannel ("failed to match connection hostname", CERT_TRUST_IS_NOT_TIME_VALID,
// SEC_E_UNTRUSTED_ROOT), names which.
TransportFault certificateFault(const std::string& curlText) {
    const std::string text = lowerCase(curlText);
    if (mentions(text, {"hostname", "host name", "subject name", "wrong_principal"})) {
        return TransportFault::HostName;
    }
    if (mentions(text, {"expired", "not_time_valid", "not yet valid"})) {
        return TransportFault::Expired;
    }
    return TransportFault::UntrustedServer;
}

bool isCertificateFailure(CURLcode code, const std::string& curlText) {
    if (code == CURLE_PEER_FAILED_VERIFICATION) return true;
    // Schannel ends some refused chains as a failed handshake; its text names the check.
    return code == CURLE_SSL_CONNECT_ERROR &&
           mentions(lowerCase(curlText), {"sec_e_untrusted_root", "cert_trust", "sec_e_cert"});
}

struct TransportWords {
    TransportFault fault;
    std::string words;
};

// The failure in words of its kind, for the person who reads it; curl's own text goes to
// the log beside them.
TransportWords wordsFor(CURLcode code, const std::string& curlText, const std::string& url,
                        const std::string& caFile) {
    const std::string host = hostOf(url);
    if (code == CURLE_SSL_CACERT_BADFILE) {
        return {TransportFault::CaFile, caFileFaultText(CaFileFault::NoCertificate, caFile)};
    }
    if (isCertificateFailure(code, curlText)) {
        switch (certificateFault(curlText)) {
            case TransportFault::HostName:
                return {TransportFault::HostName,
                        "o certificado do servidor não vale para o endereço " + host +
                            ": use o nome do servidor (o que consta no certificado) em "
                            "EvolutionApiURL"};
            case TransportFault::Expired:
                return {TransportFault::Expired,
                        "o certificado do servidor " + host +
                            " está vencido ou ainda não vale: o servidor precisa de um "
                            "certificado válido (confira também a data deste computador)"};
            default:
                break;
        }
        return {TransportFault::UntrustedServer,
                caFile.empty()
                    ? "o certificado do servidor " + host +
                          " não é de uma autoridade em que este computador confia: se a "
                          "empresa tem autoridade certificadora própria, indique o arquivo "
                          ".pem dela em CAFile, em [Evolution]"
                    : "o certificado do servidor " + host +
                          " não foi emitido pela autoridade do arquivo " + caFile +
                          " (CAFile): indique em CAFile o .pem da autoridade que emitiu o "
                          "certificado do servidor"};
    }
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {TransportFault::UnknownHost,
                    "o nome do servidor " + host +
                        " não foi encontrado: confira o endereço em EvolutionApiURL e a "
                        "conexão com a internet"};
        case CURLE_COULDNT_CONNECT:
            return {TransportFault::NoAnswer,
                    "o servidor não responde em " + host +
                        ": confira o endereço em EvolutionApiURL e se o servidor está no ar"};
        case CURLE_OPERATION_TIMEDOUT:
            return {TransportFault::NoAnswer,
                    "o servidor " + host + " não respondeu a tempo; tente de novo em instantes"};
        case CURLE_SSL_CONNECT_ERROR:
            return {TransportFault::Other,
                    "a conexão segura com o servidor " + host + " não pôde ser feita"};
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return {TransportFault::Other,
                    "a conexão com o servidor " + host + " caiu no meio da troca"};
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {TransportFault::Refused,
                    "o endereço " + url + " não é https://: o programa só fala https"};
        default:
            break;
    }
    return {TransportFault::Other, "a troca com o servidor " + host + " falhou"};
}

[[noreturn]] void throwTransport(CURL* handle, CURLcode code, const char* detail,
                                 const Transfer& transfer, const std::string& url,
                                 const std::string& caFile) {
    if (transfer.streamError) std::rethrow_exception(transfer.streamError);
    const Delivery delivery = deliveryOf(handle, code);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        throw TransportError("A resposta do servidor passa do limite de " +
                                 std::to_string(transfer.limit >> 20) + " MiB",
                             delivery);
    }
    const std::string curlText = detail[0] ? detail : curl_easy_strerror(code);
    const TransportWords said = wordsFor(code, curlText, url, caFile);
    // A fault of the settings is said as such; any other is a failed exchange.
    const std::string prefix =
        isSettingsFault(said.fault) ? "" : "Falha de comunicação com o servidor: ";
    throw TransportError(prefix + said.words, delivery, said.fault, curlText);
}

// One exchange, whatever the status; every other failure throws.
Response exchange(const ClientSettings& settings, const Request& request) {
    initCurlOnce();
    const std::string url =
        request.absoluteUrl.empty() ? settings.EvolutionApiURL + request.path : request.absoluteUrl;
    checkUrl(url);
    const CurlList headers = headerList(headersFor(settings, request), request);

    CurlHandle handle(curl_easy_init());
    if (!handle) throw TransportError("Falha ao criar a requisição HTTP", Delivery::NotSent);
    CURL* h = handle.get();
    Transfer transfer;
    if (request.maxResponseBytes > 0) {
        transfer.limit = std::min(request.maxResponseBytes, kMaxResponseBytes);
    }
    // An announced length beyond the limit ends the transfer before the body.
    setOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
    char errorText[CURL_ERROR_SIZE] = {};
    setOption(h, CURLOPT_ERRORBUFFER, errorText);
    setOption(h, CURLOPT_URL, url.c_str());
    setSafety(h, settings, request);
    std::string trusted;  // must outlive the transfer
    if (!settings.CAFile.empty()) addPrivateCa(h, settings.CAFile, trusted);
    setOption(h, CURLOPT_HTTPHEADER, headers.get());
    setMethodAndBody(h, request, transfer);
    setOption(h, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(h, CURLOPT_WRITEDATA, &transfer);
    setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(h, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) throwTransport(h, code, errorText, transfer, url, settings.CAFile);

    Response response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.statusLine = std::move(transfer.statusLine);
    response.contentType = std::move(transfer.contentType);
    response.text = std::move(transfer.body);
    return response;
}

}  // namespace

// The text is decoded before the status is judged, so the body inside a ProtocolError is in UTF-8
// too when decodeText is set.
Response perform(const ClientSettings& settings, const Request& request) {
    Response response = exchange(settings, request);
    if (request.decodeText) {
        response.text = decodeToUtf8(response.text, charsetOf(response.contentType));
    }
    if (response.status < 200 || response.status > 299) {
        const std::string line = response.statusLine.empty()
                                     ? "HTTP " + std::to_string(response.status)
                                     : response.statusLine;
        throw ProtocolError(response.status, line, std::move(response.text));
    }
    return response;
}

// An error status does not reach the parser, since perform has thrown by then.
std::optional<JsonValue> performJson(const ClientSettings& settings, const Request& request) {
    return parseJson(perform(settings, request).text);
}

// The URL is used whole, without the configured server address, and no API key goes with it, as
// the host may be another one. The caller has to look at the status, and the text stays in the
// bytes received.
Response download(const ClientSettings& settings, const std::string& url,
                  std::size_t maxResponseBytes) {
    Request request;
    request.absoluteUrl = url;
    request.key = KeyKind::None;
    request.maxResponseBytes = maxResponseBytes;
    return exchange(settings, request);
}

Request makeRequest(std::string method, std::string path, KeyKind key) {
    Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.key = key;
    return request;
}

Request jsonRequest(std::string method, std::string path, KeyKind key, const JsonValue& body) {
    Request request = makeRequest(std::move(method), std::move(path), key);
    // The request owns the JSON text. curl later reads straight from it, so the request must
    // outlive the exchange.
    request.body = writeJson(body);
    return request;
}

// Digs the readable reason out of an error body. {"response":{"message":["a","b"]}} gives "a", and
// {"response":{"message":[["x","y"]]}} gives "x; y". Any other arrangement of these members gives
// nothing, and the caller falls back on what else it has.
std::optional<std::string> firstServerMessage(const std::string& errorBody) {
    const std::optional<JsonValue> parsed = parseJson(errorBody);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    const JsonValue* response = parsed->find("response");
    if (!response || !response->isObject()) return std::nullopt;
    const JsonValue* message = response->find("message");
    if (!message || !message->isArray() || message->items().empty()) return std::nullopt;
    const JsonValue& first = message->items().front();
    if (!first.isArray()) return valueText(first);
    // The 2.x line's validation errors: one array of texts, one per refused member.
    std::string texts;
    for (const JsonValue& item : first.items()) {
        if (!texts.empty()) texts += "; ";
        texts += valueText(item);
    }
    if (texts.empty()) return std::nullopt;
    return texts;
}

std::string trustBundle(const std::string& caFile) {
    const std::string extra = caFileBytes(caFile);
    // curl uses a given bundle instead of the system's; keep the system's in.
    std::string bundle;
    initCurlOnce();
    CurlHandle handle(curl_easy_init());
    char* systemBundle = nullptr;
    if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &systemBundle) == CURLE_OK &&
        systemBundle) {
        bundle = readWholeFile(systemBundle);
    }
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    return bundle + extra;
}

// Encodes a value as one path segment, byte by byte: "a b/c" becomes "a%20b%2Fc", so a slash in a
// name does not open a new segment, and the two UTF-8 bytes of "é" become "%C3%A9".
std::string percentEncode(std::string_view value) {
    // "." and ".." as a whole segment would be removed as dot segments on the way,
    // sending the request to another path; encoded, they stay a name.
    if (value == ".") return "%2E";
    if (value == "..") return "%2E%2E";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Unsigned, so that the shift below gives an index from 0 to 15; a negative char would
        // reach outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// The prefix goes in unencoded and must bring its own closing slash: "/message/sendText/" with the
// name "my bot" gives "/message/sendText/my%20bot".
std::string instancePath(const ClientSettings& settings, std::string_view prefix) {
    return std::string(prefix) + percentEncode(settings.NomeInstancia);
}

long totalTimeoutMs(const TimeoutSettings& timeouts, std::uint64_t bodyBytes) {
    const TimeoutSettings defaults;
    const long base = orDefault(timeouts.requestMs, defaults.requestMs);
    // Zero is a valid choice here and means no extra time, so unlike the base it is not replaced
    // by a default; a negative value counts as zero.
    const long perMebibyte = std::max(0L, timeouts.perMebibyteMs);
    // Rounds up to whole mebibytes: no body gives 0, one byte gives 1, and 2.5 MiB gives 3. With a
    // base of 60000 and 2000 per mebibyte, that last body may take 66000 ms.
    const std::uint64_t mebibytes = (bodyBytes + kMebibyte - 1) / kMebibyte;
    return base + static_cast<long>(mebibytes) * perMebibyte;
}

}  // namespace evolution
