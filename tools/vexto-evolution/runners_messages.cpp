// Text, media, interactive and special messages.
#include <iostream>

#include "arguments.h"
#include "runners.h"

namespace cli::run {

using evolution::JsonValue;

namespace {

// Shared by the commands whose operation answers with plain text; the text becomes a JSON string
// as it is, without being parsed.
void textResult(Session& s, const std::string& text) { s.set("result", JsonValue::string(text)); }

}  // namespace

void enviarTexto(Session& s, const Invocation& in) {
    textResult(s, s.client().EnviarMensagemDeTexto(in.args[0], in.args[1]));
}

void enviarMidia(Session& s, const Invocation& in) {
    // The operation's text parameter is unused; the caption travels on its own.
    textResult(s, s.client().EnviarMensagemDeMidia(in.args[0], {},
                                                   optionValue(in.options, "caption"), in.args[1]));
}

void enviarBase64(Session& s, const Invocation& in) {
    // The payload is complete before the send begins; textOrInput is also handed standard input,
    // so this step may read from it.
    const std::string base64 = textOrInput(in.args[3], std::cin);
    textResult(s, s.client().EnviarMensagemDeBase64(in.args[0], optionValue(in.options, "caption"),
                                                    base64, in.args[1], in.args[2]));
}

void statusMensagem(Session& s, const Invocation& in) {
    textResult(s, s.client().StatusDaMensagem(in.args[0], in.args[1]));
}

void enviarLocalizacao(Session& s, const Invocation& in) {
    // Both coordinates are converted before the client is called, so a conversion that throws
    // leaves nothing sent.
    const double latitude = coordinateArgument(in.args[3], "LATITUDE");
    const double longitude = coordinateArgument(in.args[4], "LONGITUDE");
    textResult(
        s, s.client().EnviarLocalizacao(in.args[0], in.args[1], in.args[2], latitude, longitude));
}

// Puts no "result" into the document, unlike the other message commands; a failure shows only if
// the call or the conversion of the buttons throws.
void enviarBotao(Session& s, const Invocation& in) {
    const std::vector<evolution::TButtonTipo> buttons = buttonsArgument(in.args[5]);
    s.client().EnviarBotao(in.args[0], in.args[1], in.args[2], in.args[3], in.args[4], buttons);
}

void enviarLista(Session& s, const Invocation& in) {
    JsonValue sections = sectionsArgument(in.args[5]);
    // The sections are moved into the call and must not be used after it. A refusal that does not
    // throw shows as "result": false.
    const bool sent = s.client().EnviarLista(in.args[0], in.args[1], in.args[2], in.args[3],
                                             in.args[4], std::move(sections));
    s.set("result", JsonValue::boolean(sent));
}

// The outcome is a boolean, so the text the operation leaves in erroMsg is printed beside it.
void mencionarGrupo(Session& s, const Invocation& in) {
    resultAndText(s, "ErroMsg", [&](std::string& erroMsg) {
        return JsonValue::boolean(
            s.client().SendMessageGhostMentionToGroup(in.args[0], in.args[1], erroMsg));
    });
}

void typebot(Session& s, const Invocation& in) {
    // An option holds a list of values, so "variavel" can be given several times and all its
    // values are passed on. The contains check is needed because at() throws for an absent option;
    // without the option the list is empty.
    const auto variables = variablesArgument(
        in.options.contains("variavel") ? in.options.at("variavel") : std::vector<std::string>{});
    textResult(s, s.client().ChamarFluxoTypebot(in.args[0], in.args[1], variables,
                                                hasOption(in.options, "start-session")));
}

void ligar(Session& s, const Invocation& in) {
    textResult(s, s.client().FazerLigacao(in.args[0], integerArgument(in.args[1], "DURACAO")));
}

}  // namespace cli::run
