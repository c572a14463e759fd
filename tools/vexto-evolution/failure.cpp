/*
 * Turns an exception into one line on the error stream, sometimes with detail below it, and a
 * process exit code. reportFailure passes the captured exception to classify, which rethrows it to
 * learn its type and picks the code and wording. The text then goes through printable and the
 * redactor before it is written.
 */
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

// Handlers are tried from the top, so std::exception must stay below the specific types:
// LocalFileError and NoEventError derive from it and would otherwise end as kExitOther. `failure`
// must not be null, as rethrowing a null pointer is undefined.
Report classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const UsageError& e) {
        return {kExitUsage, "usage", e.what(), "Try 'vexto-evolution --help'."};
    } catch (const evolution::TransportError& e) {
        return {kExitTransport, "transport error", e.what(), {}};
    } catch (const evolution::ProtocolError& e) {
        return {kExitProtocol, "protocol error", e.statusLine(), e.errorBody()};
    } catch (const evolution::TypeError& e) {
        return {kExitType, "type error", e.what(), {}};
    } catch (const evolution::LookupError& e) {
        return {kExitLookup, "lookup error", e.what(), {}};
    } catch (const evolution::FileError& e) {
        return {kExitLocalFile, "file error", e.what(), {}};
    } catch (const LocalFileError& e) {
        return {kExitLocalFile, "file error", e.what(), {}};
    } catch (const NoEventError& e) {
        return {kExitNoEvent, "no event", e.what(), {}};
    } catch (const std::exception& e) {
        return {kExitOther, "error", e.what(), {}};
    } catch (...) {
        return {kExitOther, "error", "unexpected failure", {}};
    }
}

}  // namespace

int reportFailure(const std::exception_ptr& failure, std::ostream& err, const Redactor& redact) {
    const Report report = classify(failure);
    err << "vexto-evolution: " << report.kind << ": " << redact(printable(report.message, false))
        << '\n';
    if (!report.detail.empty()) {
        std::string detail = redact(printable(report.detail, true));
        if (detail.back() != '\n') detail += '\n';
        err << detail;
    }
    err.flush();
    return report.code;
}

}  // namespace cli
