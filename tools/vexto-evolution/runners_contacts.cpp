// Contacts, number checks, groups and profile pictures.
#include "runners.h"

namespace cli::run {

using evolution::JsonValue;

// Nothing is waited for here: expectEvent only makes sure the document has "event", as null if no
// contacts event was raised by the time it is built.
void obterContatos(Session& s, const Invocation&) {
    s.client().ObterContatos();
    s.expectEvent();
}

void obterDadosContato(Session& s, const Invocation& in) {
    resultAndText(s, "ErroMsg", [&](std::string& erroMsg) {
        return toJson(s.client().ObterDadosContato(in.args[0], erroMsg));
    });
}

void existWhats(Session& s, const Invocation& in) {
    resultAndText(s, "ErroMsg", [&](std::string& erroMsg) {
        // An answer without a value becomes JSON null, so "result" is in the document either way,
        // beside whatever text the operation left in erroMsg.
        std::optional<JsonValue> numbers = s.client().ExistWhats(in.args[0], erroMsg);
        return numbers ? std::move(*numbers) : JsonValue::null();
    });
}

void obterGrupos(Session& s, const Invocation&) {
    s.client().ObterGrupos();
    // Throws NoEventError when no event comes, so the command then fails instead of printing a
    // null event.
    s.awaitEvent();
}

void obterMembrosGrupo(Session& s, const Invocation& in) {
    resultAndText(s, "ErroMsg", [&](std::string& erroMsg) {
        return toJson(s.client().ObterMembrosGrupo(in.args[0], erroMsg));
    });
}

void obterFotoPerfil(Session& s, const Invocation& in) {
    // The folder has to be set before the call below, which starts the work that awaitEvent then
    // waits for.
    if (hasOption(in.options, "pasta")) {
        s.client().setProgramFolder(optionValue(in.options, "pasta"));
    }
    s.client().ObterFotoPerfil(in.args[0], hasOption(in.options, "salvar"));
    s.awaitEvent();
}

}  // namespace cli::run
