#include "session.h"

#include <algorithm>

#include "event_wait.h"
#include "failure.h"

namespace cli {

using evolution::JsonValue;
using evolution::TApiVaVovazo;

Session::Session(TApiVaVovazo& client, RunSettings run) : client_(client), run_(std::move(run)) {
    listen();
}

Session::~Session() {
    // The handlers capture this session, so one left in place would write into a destroyed object
    // at the next event.
    client_.OnStatusInstancia = nullptr;
    client_.OnCriarInstancia = nullptr;
    client_.OnObterQrCode = nullptr;
    client_.OnObterInstancias = nullptr;
    client_.OnObterContatos = nullptr;
    client_.OnObterGrupos = nullptr;
    client_.OnObterFotoPerfil = nullptr;
}

// All handlers share event_, so a later event replaces an earlier one. Those for instances pass
// keys(), which decides whether instance keys are shown.
void Session::listen() {
    client_.OnStatusInstancia = [this](TApiVaVovazo&, const evolution::TInstanceStatus& s) {
        event_ = toJson(s);
    };
    client_.OnCriarInstancia = [this](TApiVaVovazo&, const evolution::TInstanceResponse& r) {
        event_ = toJson(r, keys());
    };
    client_.OnObterQrCode = [this](TApiVaVovazo&, const std::string& base64) {
        // Kept apart from event_ as well, so that the picture can be decoded without taking the
        // text back out of the JSON.
        qrCode_ = base64;
        event_ = JsonValue::string(base64);
    };
    client_.OnObterInstancias = [this](TApiVaVovazo&, const evolution::TInstances& list) {
        event_ = toJson(list, keys());
    };
    client_.OnObterContatos = [this](TApiVaVovazo&, const evolution::TContatos& list) {
        event_ = toJson(list);
    };
    client_.OnObterGrupos = [this](TApiVaVovazo&, const evolution::TGrupos& list) {
        event_ = toJson(list);
    };
    client_.OnObterFotoPerfil = [this](TApiVaVovazo&, const evolution::TFotoPerfilResponse& p) {
        event_ = toJson(p);
    };
}

void Session::set(std::string name, JsonValue value) {
    const auto same = std::find_if(members_.begin(), members_.end(),
                                   [&](const JsonValue::Member& m) { return m.first == name; });
    if (same != members_.end()) {
        same->second = std::move(value);
        return;
    }
    members_.emplace_back(std::move(name), std::move(value));
}

void Session::awaitEvent() {
    expectEvent();
    switch (waitForEvent([this] { return event_.has_value(); }, run_.eventWait)) {
        case WaitOutcome::Arrived:
            return;
        case WaitOutcome::WorkersEnded:
            // The component drops a worker's failures without a word.
            throw NoEventError(
                "a operação terminou sem evento (uma troca que falhou, ou uma resposta "
                "sem o que o evento traz)");
        case WaitOutcome::TimedOut:
            throw NoEventError("nenhum evento em " + std::to_string(run_.eventWait.count() / 1000) +
                               " s");
    }
}

JsonValue Session::document() const {
    JsonValue document = JsonValue::object(members_);
    if (event_ || eventExpected_) document.add("event", event_.value_or(JsonValue::null()));
    return document;
}

}  // namespace cli
