#include "desk_condition.h"

#include "app/log/log_events.h"
#include "app/texts/log_texts.h"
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
        return {"instance", why + texto::kRetidaConfiraInstancia, texto::kMesaInstancia,
                std::string(texto::kDicaParado) + texto::kDicaParadoInstancia};
    }
    return {"key", why + texto::kRetidaConfiraChave,
            fillIn(texto::kMesaChave, "status", std::to_string(status)),
            std::string(texto::kDicaParado) + texto::kDicaParadoChave};
}

DeskCondition::DeskCondition(Clock clock) : clock_(clock), conditions_(std::move(clock)) {}

void DeskCondition::raise(const DeskFault& fault, std::chrono::seconds pause) {
    const auto now = clock_();
    // Another cause is another condition: the old one ends and the new one starts.
    if (fault_ && fault_->cause != fault.cause) {
        fault_.reset();
        conditions_.set(kDesk, false, {});
    }
    if (!fault_) since_ = now;
    fault_ = fault;
    nextTry_ = now + pause;
    conditions_.set(kDesk, true,
                    {kDesk,
                     {{"cause", fault.cause},
                      {kTextField, fault.why + texto::kTodosFicamNaFila},
                      {"advice", fault.advice},
                      {"summary", fault.summary}}});
}

void DeskCondition::clear() {
    fault_.reset();
    conditions_.set(kDesk, false, {});
    for (auto& [record, suspect] : suspects_) suspect.cleared = true;
}

RefusalOwner DeskCondition::weigh(const SendRefusal& refusal, const RowlessAnswer& rowless,
                                  bool othersToTry) {
    if (rowless.asked && rowless.refusedWith == refusal.status) {
        suspects_.clear();
        return RefusalOwner::Instance;
    }
    if (!othersToTry) return rowless.asked ? RefusalOwner::Row : RefusalOwner::NotYet;
    for (const auto& [record, suspect] : suspects_) {
        if (record != refusal.record && !suspect.cleared &&
            suspect.refusal.status == refusal.status &&
            !(suspect.refusal.document && refusal.document)) {
            suspects_.clear();
            return RefusalOwner::Instance;
        }
    }
    const auto found = suspects_.find(refusal.record);
    if (found == suspects_.end()) {
        suspects_[refusal.record] = {refusal, false};
        return RefusalOwner::NotYet;
    }
    // Refused again after another row went out: the refusal is this row's. Until then it
    // waits for its retries like any passing failure (at most RetryForS).
    if (found->second.cleared) {
        suspects_.erase(found);
        return RefusalOwner::Row;
    }
    found->second.refusal = refusal;
    return RefusalOwner::NotYet;
}

bool DeskCondition::holdsRows() const { return fault_ && clock_() < nextTry_; }

bool DeskCondition::outlasted(std::chrono::seconds limit) const {
    return fault_ && clock_() - since_ >= limit;
}

std::string DeskCondition::endReason(std::chrono::seconds limit) const {
    return texto::kRetencaoDurou + std::to_string(limit.count()) +
           " s: " + (fault_ ? fault_->why : std::string());
}

}  // namespace app
