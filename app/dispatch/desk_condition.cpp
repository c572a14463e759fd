#include "desk_condition.h"

#include "app/log/log_events.h"
#include "app/texts/messages.h"
#include "refusal_words.h"
#include "shape_refusal.h"

namespace app {
namespace {

constexpr char kDesk[] = "desk";

}  // namespace

DeskFault fixedLineFault(evolution::TVersionOption fixed, evolution::TVersionOption spoken,
                         const std::string& note) {
    std::string advice = fillIn(texto::kMesaLinha, "linha", lineLabel(spoken));
    advice = fillIn(advice, "fixada", dialectText(fixed));
    advice = fillIn(advice, "mantida", lineLabel(fixed));
    advice = fillIn(advice, "certa", dialectText(spoken));
    return {"line", note, advice, std::string(texto::kDicaParado) + texto::kDicaParadoLinha};
}

DeskFault refusedSendFault(long status, const std::string& why) {
    if (status == 404) {
        return {"instance",
                why +
                    " although the state request passes: check the server's "
                    "address and the instance's name",
                texto::kMesaInstancia,
                std::string(texto::kDicaParado) + texto::kDicaParadoInstancia};
    }
    return {"key",
            why + " although the state request passes: check the instance's key and its rights",
            fillIn(texto::kMesaChave, "status", std::to_string(status)),
            std::string(texto::kDicaParado) + texto::kDicaParadoChave};
}

DeskCondition::DeskCondition(Clock clock) : clock_(clock), conditions_(std::move(clock)) {}

void DeskCondition::raise(const DeskFault& fault, std::chrono::seconds pause) {
    const auto now = clock_();
    // Another cause is another condition: the old one ends and the new one starts.
    if (fault_ && fault_->cause != fault.cause) clear();
    if (!fault_) since_ = now;
    fault_ = fault;
    nextTry_ = now + pause;
    conditions_.set(kDesk, true,
                    {kDesk,
                     {{"cause", fault.cause},
                      {kTextField, fault.why + "; every row stays pending"},
                      {"advice", fault.advice},
                      {"summary", fault.summary}}});
}

void DeskCondition::clear() {
    fault_.reset();
    conditions_.set(kDesk, false, {});
}

bool DeskCondition::holdsRows() const { return fault_ && clock_() < nextTry_; }

bool DeskCondition::outlasted(std::chrono::seconds limit) const {
    return fault_ && clock_() - since_ >= limit;
}

std::string DeskCondition::endReason(std::chrono::seconds limit) const {
    return "the desk's fault lasted " + std::to_string(limit.count()) +
           " s: " + (fault_ ? fault_->why : std::string());
}

}  // namespace app
