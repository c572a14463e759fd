// The functions that run the commands; each calls one operation of the
// component and puts what it gave into the session's document.
#pragma once

#include <string>
#include <utility>

#include "commands.h"

namespace cli::run {

// For the operations that also report through an out-parameter text: puts
// their result, then that text under `textName`, into the document.
template <class Operation>
void resultAndText(Session& s, const char* textName, Operation operation) {
    std::string text;
    evolution::JsonValue result = operation(text);
    s.set("result", std::move(result));
    s.set(textName, evolution::JsonValue::string(text));
}

// Instance lifecycle and inventory.
void criarInstancia(Session& s, const Invocation& in);
void alterarPropriedades(Session& s, const Invocation& in);
void statusInstancia(Session& s, const Invocation& in);
void obterQrCode(Session& s, const Invocation& in);
void deletarInstancia(Session& s, const Invocation& in);
void deslogarInstancia(Session& s, const Invocation& in);
void reiniciarInstancia(Session& s, const Invocation& in);
void versaoServidor(Session& s, const Invocation& in);
void obterInstancias(Session& s, const Invocation& in);
void obterDadosInstancia(Session& s, const Invocation& in);
void normalizar(Session& s, const Invocation& in);

// Messages.
void enviarTexto(Session& s, const Invocation& in);
void enviarMidia(Session& s, const Invocation& in);
void enviarBase64(Session& s, const Invocation& in);
void statusMensagem(Session& s, const Invocation& in);
void enviarLocalizacao(Session& s, const Invocation& in);
void enviarBotao(Session& s, const Invocation& in);
void enviarLista(Session& s, const Invocation& in);
void mencionarGrupo(Session& s, const Invocation& in);
void typebot(Session& s, const Invocation& in);
void ligar(Session& s, const Invocation& in);

// Contacts, groups and pictures.
void obterContatos(Session& s, const Invocation& in);
void obterDadosContato(Session& s, const Invocation& in);
void existWhats(Session& s, const Invocation& in);
void obterGrupos(Session& s, const Invocation& in);
void obterMembrosGrupo(Session& s, const Invocation& in);
void obterFotoPerfil(Session& s, const Invocation& in);

// Support: the queue of a DOCENV.dbf, and the deliveries the log records.
void fila(Session& s, const Invocation& in);
void criarTabelas(Session& s, const Invocation& in);
void enfileirar(Session& s, const Invocation& in);
void diario(Session& s, const Invocation& in);
void entregas(Session& s, const Invocation& in);

}  // namespace cli::run
