/*
 * Decides what a failed send calls for by matching it against an ordered table. One classify
 * overload turns the thrown type into a FailureKind and hands it to the other, which returns the
 * remedy and reason of the first rule that fits. Only a ProtocolError brings a status, a body and
 * the spoken line along. Nothing is stored or sent here: acting on the Verdict is the caller's
 * part.
 */
#include "retry_rules.h"

#include <iterator>

#include "api/errors.h"
#include "app/texts/log_texts.h"
#include "error_body.h"
#include "shape_refusal.h"

namespace app {
namespace {

// As a rule's fromStatus it switches the whole range test off, so toStatus is then not looked at.
constexpr long kAnyStatus = 0;

struct Failure {
    FailureKind kind;
    long status;
    // Refers to the caller's string, so a Failure must not outlive the classify call that builds
    // it.
    const std::string& body;
    std::optional<evolution::TVersionOption> spoken;
};

// Without a known line this is false, and a 400 goes on to the next 400 rule, which is final.
bool showsTheOtherLine(const Failure& failure) {
    return failure.spoken && shapeRefusal(failure.status, failure.body, *failure.spoken);
}

// Tested for status 500 only: a body that says so allows a plain retry, while another 500 reaches
// the 500 to 599 rule and is looked up first.
bool connectionClosed(const Failure& failure) { return saysConnectionClosed(failure.body); }

struct Rule {
    FailureKind kind;
    long fromStatus;  // kAnyStatus: the rule does not look at the status
    long toStatus;
    Remedy remedy;
    const char* why;
    bool (*holds)(const Failure&) = nullptr;  // a further test of the failure; nullptr: none
};

// First match wins. A send is repeated blindly only where the server cannot have acted
// on it; where it may have, the server's message store is asked first.
constexpr Rule kRules[] = {
    {FailureKind::NotSent, kAnyStatus, kAnyStatus, Remedy::Retry, texto::kMotivoSemConexao},
    {FailureKind::MaybeDelivered, kAnyStatus, kAnyStatus, Remedy::LookUpFirst,
     texto::kMotivoNenhumaResposta},
    {FailureKind::HttpStatus, 400, 400, Remedy::AskLineAgain, texto::kMotivoOutraLinha,
     &showsTheOtherLine},
    {FailureKind::HttpStatus, 400, 400, Remedy::Final, texto::kMotivoRecusada400},
    // The state request passed just before the send: what refuses the send now refuses
    // every row alike, and is the desk's to mend.
    {FailureKind::HttpStatus, 401, 401, Remedy::Desk, texto::kMotivoChaveRecusada},
    {FailureKind::HttpStatus, 403, 403, Remedy::Desk, texto::kMotivoProibida},
    {FailureKind::HttpStatus, 404, 404, Remedy::Desk, texto::kMotivoRotaInexistente},
    {FailureKind::HttpStatus, 408, 408, Remedy::Retry, texto::kMotivoLeituraDesistida},
    {FailureKind::HttpStatus, 429, 429, Remedy::Retry, texto::kMotivoMaisDevagar},
    {FailureKind::HttpStatus, 500, 500, Remedy::Retry, texto::kMotivoInstanciaDesconectada,
     &connectionClosed},
    {FailureKind::HttpStatus, 503, 503, Remedy::Retry, texto::kMotivoIndisponivel},
    {FailureKind::HttpStatus, 500, 599, Remedy::LookUpFirst, texto::kMotivoErroDoServidor},
    {FailureKind::HttpStatus, kAnyStatus, kAnyStatus, Remedy::Final,
     texto::kMotivoRecusadaPeloServidor},
    {FailureKind::MalformedAnswer, kAnyStatus, kAnyStatus, Remedy::LookUpFirst,
     texto::kMotivoSemId},
    {FailureKind::UnreadableFile, kAnyStatus, kAnyStatus, Remedy::Retry,
     texto::kMotivoDocumentoIlegivel},
    {FailureKind::Other, kAnyStatus, kAnyStatus, Remedy::Final, texto::kMotivoInesperado},
};

// Both ends of the range count. A 502 fails the 503 rule, being below it, and fits 500 to 599. The
// further test comes last, so it runs only on failures of the right kind and status.
bool matches(const Rule& rule, const Failure& failure) {
    if (rule.kind != failure.kind) return false;
    if (rule.fromStatus != kAnyStatus &&
        (failure.status < rule.fromStatus || failure.status > rule.toStatus)) {
        return false;
    }
    return rule.holds == nullptr || rule.holds(failure);
}

}  // namespace

Verdict classify(FailureKind kind, long status, const std::string& errorBody,
                 std::optional<evolution::TVersionOption> spoken) {
    const Failure failure{kind, status, errorBody, spoken};
    for (const Rule& rule : kRules) {
        if (matches(rule, failure)) return {rule.remedy, rule.why};
    }
    // Each FailureKind has a rule open to any status, so this answers only a value outside the
    // enum.
    return {Remedy::Final, texto::kMotivoInesperado};
}

// `failure` must not be null, as rethrowing a null exception_ptr is undefined. The Verdict owns
// its text, so it may outlive the exception.
Verdict classify(const std::exception_ptr& failure,
                 std::optional<evolution::TVersionOption> spoken) {
    try {
        std::rethrow_exception(failure);
    } catch (const evolution::TransportError& error) {
        // Whatever is not plainly NotSent counts as maybe delivered, which leads to a lookup
        // instead of a blind second send.
        return classify(error.delivery() == evolution::Delivery::NotSent
                            ? FailureKind::NotSent
                            : FailureKind::MaybeDelivered);
    } catch (const evolution::ProtocolError& error) {
        return classify(FailureKind::HttpStatus, error.status(), error.errorBody(), spoken);
    } catch (const evolution::TypeError&) {
        return classify(FailureKind::MalformedAnswer);
    } catch (const evolution::LookupError&) {
        return classify(FailureKind::MalformedAnswer);
    } catch (const evolution::FileError&) {
        return classify(FailureKind::UnreadableFile);
    } catch (...) {
        return classify(FailureKind::Other);
    }
}

const char* remedyName(Remedy remedy) {
    switch (remedy) {
        case Remedy::Retry:
            return "retry";
        case Remedy::LookUpFirst:
            return "look up first";
        case Remedy::Final:
            return "final";
        case Remedy::AskLineAgain:
            return "ask the line again";
        case Remedy::Desk:
            return "hold the queue";
    }
    // Reached only by a value outside the enum; without a default in the switch, compilers can
    // warn of a new Remedy left unnamed.
    return "final";
}

}  // namespace app
