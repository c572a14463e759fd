#include "failure.h"

#include "command_line.h"
#include "errors.h"

namespace cli {

namespace {

// Text from the server goes to a terminal: no escape sequences, and the
// first line stays one line.
std::string printable(std::string text, bool keepLineBreaks) {
    // The cast keeps bytes from 0x80 up from comparing as negative, so UTF-8 text passes
    // unchanged. A carriage return becomes a space even when line breaks are kept.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool lineBreak = c == '\n' || c == '\t';
        if ((byte < 0x20 || byte == 0x7f) && !(keepLineBreaks && lineBreak)) c = ' ';
    }
    return text;
}

struct Report {
    int code;
    const char* kind;
    std::string message;
    std::string detail;  // printed below the line as it is
};

// The kind of each failure as its line names it. The words are the person's; the exit codes
// are what scripts read.
Report classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const UsageError& e) {
        return {kExitUsage, "uso", e.what(), "Veja 'vexto-evolution --help'."};
    } catch (const SettingsError& e) {
        return {kExitUsage, "configuração", e.what(), {}};
    } catch (const evolution::TransportError& e) {
        // In words of its kind; the HTTP library's own text is no one's to read here.
        if (evolution::isSettingsFault(e.fault())) {
            return {kExitTransport, "configuração", e.what(), {}};
        }
        return {kExitTransport, "", e.what(), {}};
    } catch (const evolution::ProtocolError& e) {
        return {kExitProtocol, "recusa do servidor", e.statusLine(), e.errorBody()};
    } catch (const evolution::TypeError& e) {
        return {kExitType, "resposta inesperada", e.what(), {}};
    } catch (const evolution::LookupError& e) {
        return {kExitLookup, "resposta incompleta", e.what(), {}};
    } catch (const evolution::FileError& e) {
        return {kExitLocalFile, "arquivo", e.what(), {}};
    } catch (const LocalFileError& e) {
        return {kExitLocalFile, "arquivo", e.what(), {}};
    } catch (const NoEventError& e) {
        return {kExitNoEvent, "sem resposta", e.what(), {}};
    } catch (const std::exception& e) {
        return {kExitOther, "falha", e.what(), {}};
    } catch (...) {
        return {kExitOther, "falha", "falha inesperada", {}};
    }
}

}  // namespace

int reportFailure(const std::exception_ptr& failure, std::ostream& err, const Redactor& redact) {
    const Report report = classify(failure);
    // A transport failure's words name their kind themselves ("Falha de comunicação...").
    const std::string kind = report.kind[0] ? std::string(report.kind) + ": " : std::string();
    err << "vexto-evolution: " << kind << redact(printable(report.message, false)) << '\n';
    if (!report.detail.empty()) {
        std::string detail = redact(printable(report.detail, true));
        if (detail.back() != '\n') detail += '\n';
        err << detail;
    }
    err.flush();
    return report.code;
}

}  // namespace cli
