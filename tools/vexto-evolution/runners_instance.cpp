// Instance lifecycle and inventory.

#include <QImage>
#include <QString>

#include "command_line.h"
#include "connection.h"
#include "failure.h"
#include "runners.h"
#include "terminal_qr.h"
#include "terminal_system.h"

namespace cli::run {

using evolution::JsonValue;

namespace {

void writePicture(const QImage& picture, const std::string& path) {
    if (!picture.save(QString::fromStdString(path), "PNG")) {
        throw LocalFileError("não foi possível gravar a imagem em " + path);
    }
}

}  // namespace

void criarInstancia(Session& s, const Invocation&) {
    resultAndText(s, "ErrorMsg", [&](std::string& errorMsg) {
        return JsonValue::boolean(s.client().CriarInstancia(errorMsg));
    });
    // Reached only when the call above did not throw; from then on the document has "event" even
    // if no event was raised.
    s.expectEvent();
}

// A switch left out is passed as false, not as "leave unchanged": each call hands over all five
// settings together.
void alterarPropriedades(Session& s, const Invocation& in) {
    const OptionValues& o = in.options;
    resultAndText(s, "ErrorMsg", [&](std::string& errorMsg) {
        return JsonValue::boolean(s.client().AlterarPropriedadesInstancia(
            hasOption(o, "rejeitar-ligacao"), hasOption(o, "ignorar-grupos"),
            hasOption(o, "sempre-online"), hasOption(o, "ler-mensagens"),
            hasOption(o, "ler-status"), optionValue(o, "mensagem-rejeita-ligacao"), errorMsg));
    });
}

void statusInstancia(Session& s, const Invocation&) {
    s.set("result", toJson(s.client().StatusInstancia()));
}

void obterQrCode(Session& s, const Invocation& in) {
    s.client().ObterQrCode();
    // The wait has to come before qrCode() is read, because the event's handler is what fills it.
    // When no event comes this throws, and nothing below runs.
    s.awaitEvent();
    const bool png = hasOption(in.options, "png");
    const bool terminal = hasOption(in.options, "terminal");
    // With neither option the picture is not decoded; the code is then only in the document's
    // "event", as base64 text.
    if (!png && !terminal) return;
    QImage picture;
    evolution::TApiVaVovazo::LoadBase64ToImage(s.qrCode(), picture);
    // The file comes first: if it cannot be written the exception skips the drawing, and "png"
    // names a file only after it was saved.
    if (png) {
        writePicture(picture, optionValue(in.options, "png"));
        s.set("png", JsonValue::string(optionValue(in.options, "png")));
    }
    if (terminal) {
        // Colour depends on standard error being a terminal, which keeps escape sequences out of a
        // file or pipe.
        const TerminalDrawing drawing =
            drawForTerminal(picture, terminalColumns(), errorIsTerminal());
        // A code that cannot be drawn is no failure: the reason goes out as a remark in the
        // drawing's place, and the command still succeeds.
        s.setAfterword(drawing.drawn ? drawing.text : "vexto-evolution: " + drawing.text + "\n");
    }
}

void deletarInstancia(Session& s, const Invocation& in) {
    const std::string name = in.args.empty() ? s.client().NomeInstancia() : in.args.front();
    if (name.empty()) throw UsageError("informe a instância a apagar (NOME ou --instance)");
    s.set("result", JsonValue::boolean(s.client().DeletarInstancia(name)));
}

void deslogarInstancia(Session& s, const Invocation&) {
    s.set("result", JsonValue::boolean(s.client().DeslogarInstancia()));
}

void reiniciarInstancia(Session& s, const Invocation&) {
    s.set("result", JsonValue::boolean(s.client().ReiniciarInstancia()));
}

void versaoServidor(Session& s, const Invocation&) {
    s.set("result", JsonValue::string(s.client().ObterVersaoServidor()));
    s.set("VersionAPI", JsonValue::string(dialectName(s.client().VersionAPI())));
}

void obterInstancias(Session& s, const Invocation&) {
    s.client().obterInstancias();
    s.expectEvent();
}

void obterDadosInstancia(Session& s, const Invocation&) {
    s.client().obterDadosInstancia();
    s.expectEvent();
}

void normalizar(Session& s, const Invocation& in) {
    s.set("result", JsonValue::string(s.client().NormalizarNumero(in.args.at(0))));
}

}  // namespace cli::run
