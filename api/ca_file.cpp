#include "ca_file.h"

#include <string_view>

#include "errors.h"
#include "media.h"

namespace evolution {

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

bool isBase64Text(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// A PEM certificate block whose body is base64 of a DER SEQUENCE (which encodes as "MI"):
// the least a file must hold for the TLS library to take a certificate from it.
bool holdsPemCertificate(std::string_view text) {
    for (std::size_t at = text.find(kBegin); at != std::string_view::npos;
         at = text.find(kBegin, at + 1)) {
        const std::size_t bodyStart = at + kBegin.size();
        const std::size_t end = text.find(kEnd, bodyStart);
        if (end == std::string_view::npos) return false;
        std::string_view body = text.substr(bodyStart, end - bodyStart);
        while (!body.empty() && (body.front() == '\r' || body.front() == '\n' ||
                                 body.front() == ' ' || body.front() == '\t')) {
            body.remove_prefix(1);
        }
        bool base64 = body.size() > 64 && body.substr(0, 2) == "MI";
        for (const char c : body) base64 = base64 && isBase64Text(c);
        if (base64) return true;
    }
    return false;
}

}  // namespace

CaFileContents readCaFile(const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = readFileIfExists(path);
    } catch (const FileError&) {
        return {CaFileFault::Unreadable, {}};
    }
    if (!bytes) return {CaFileFault::Missing, {}};
    if (!holdsPemCertificate(*bytes)) return {CaFileFault::NoCertificate, {}};
    return {CaFileFault::None, std::move(*bytes)};
}

std::string caFileFaultText(CaFileFault fault, const std::string& shownPath) {
    switch (fault) {
        case CaFileFault::Missing:
            return "o arquivo da autoridade certificadora (CAFile) não existe: " + shownPath +
                   ". Coloque ali o arquivo .pem da autoridade da empresa, ou corrija CAFile "
                   "em [Evolution]";
        case CaFileFault::Unreadable:
            return "o arquivo da autoridade certificadora (CAFile) não pode ser lido: " +
                   shownPath +
                   ". Confira se é um arquivo (não uma pasta) e se a conta que executa o "
                   "programa pode lê-lo";
        case CaFileFault::NoCertificate:
            return "o arquivo da autoridade certificadora (CAFile) não contém um certificado: " +
                   shownPath +
                   ". Use o arquivo .pem da autoridade da empresa, um texto que começa com "
                   "-----BEGIN CERTIFICATE-----";
        case CaFileFault::None:
            break;
    }
    return {};
}

std::optional<std::string> caFileProblem(const std::string& path, const std::string& shownPath) {
    const CaFileFault fault = readCaFile(path).fault;
    if (fault == CaFileFault::None) return std::nullopt;
    return caFileFaultText(fault, shownPath);
}

}  // namespace evolution
