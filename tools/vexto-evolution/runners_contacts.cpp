// Contacts, number checks, groups and profile pictures.
#include "runners.h"

namespace cli::run {

using evolution::JsonValue;

namespace {

void erroMsg(Session& s, const std::string& text) { s.set("ErroMsg", JsonValue::string(text)); }

}  // namespace

void obterContatos(Session& s, const Invocation&) {
    s.client().ObterContatos();
    s.expectEvent();
}

void obterDadosContato(Session& s, const Invocation& in) {
    std::string error;
    s.set("result", toJson(s.client().ObterDadosContato(in.args[0], error)));
    erroMsg(s, error);
}

void existWhats(Session& s, const Invocation& in) {
    std::string error;
    std::optional<JsonValue> numbers = s.client().ExistWhats(in.args[0], error);
    s.set("result", numbers ? std::move(*numbers) : JsonValue::null());
    erroMsg(s, error);
}

void obterGrupos(Session& s, const Invocation&) {
    s.client().ObterGrupos();
    s.awaitEvent();
}

void obterMembrosGrupo(Session& s, const Invocation& in) {
    std::string error;
    s.set("result", toJson(s.client().ObterMembrosGrupo(in.args[0], error)));
    erroMsg(s, error);
}

void obterFotoPerfil(Session& s, const Invocation& in) {
    if (hasOption(in.options, "pasta"))
        s.client().setProgramFolder(optionValue(in.options, "pasta"));
    s.client().ObterFotoPerfil(in.args[0], hasOption(in.options, "salvar"));
    s.awaitEvent();
}

}  // namespace cli::run
