// The record of handled rows as the window wires it: dispatch tells it of each row, and
// the receipts are asked through the client's worker, so no status request ever holds the
// window.
#include "app/deliveries/deliveries.h"
#include "app/dispatch/dispatcher.h"
#include "app/setup/data_module.h"
#include "main_window.h"

namespace app {

void TfrmEvolution::attachDeliveries(DispatchHooks& hooks) {
    auto record = std::make_unique<DeliveryRecord>(dataModule_->ApolloEnv1, kAliasSistema);
    StatusAsk ask = [this](const std::string& id, const std::string& number, StatusDone done) {
        statusDone_ = std::move(done);
        vaVovazo_.LerStatusDaMensagem(id, number);
    };
    vaVovazo_.OnLerStatusDaMensagem = [this](evolution::TApiVaVovazo&, const std::string&,
                                             const std::string& status, const std::string& erro) {
        if (!statusDone_) return;
        StatusDone done = std::move(statusDone_);
        statusDone_ = nullptr;
        done(StatusAnswer{status, erro});
    };
    deliveries_ = std::make_unique<Deliveries>(
        std::move(record), std::move(ask),
        FollowSettings{settings_.notDeliveredAfterS, {}, ReceiptRhythm{settings_.firstLookAfterS}});
    hooks.handled = [this](const HandledRow& row) { deliveries_->handled(row); };
    hooks.betweenRows = [this] { deliveries_->betweenRows(); };
}

}  // namespace app
