#include "commands.h"

#include <algorithm>

#include "runners.h"

namespace cli {

namespace {

const OptionDef kCaption{"caption", "TEXT", "caption shown with the media (MediaCaption)"};
const OptionDef kTabela{"tabela", "", "print a table instead of JSON"};

std::vector<Command> makeCommands() {
    return {
        {"criar-instancia",
         "",
         "create the instance --instance with the key --key, if any (CriarInstancia); the event "
         "carries the key the server assigned",
         {},
         run::criarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"alterar-propriedades",
         "",
         "replace the instance's behaviour settings; a flag left out is false "
         "(AlterarPropriedadesInstancia)",
         {{"rejeitar-ligacao", "", "reject calls"},
          {"ignorar-grupos", "", "ignore group messages"},
          {"sempre-online", "", "always show as online"},
          {"ler-mensagens", "", "mark messages as read"},
          {"ler-status", "", "mark status updates as read"},
          {"mensagem-rejeita-ligacao", "TEXT", "message sent to a rejected caller"}},
         run::alterarPropriedades,
         /*offline=*/false,
         /*globalKey=*/true},
        {"status-instancia",
         "",
         "the instance's connection state (StatusInstancia)",
         {},
         run::statusInstancia},
        {"obter-qrcode",
         "",
         "the pairing QR code, waiting for its event (ObterQrCode)",
         {{"png", "FILE", "also write the picture to FILE"},
          {"terminal", "", "also draw the picture on stderr, when the terminal is wide enough"}},
         run::obterQrCode},
        {"deletar-instancia",
         "[NAME]",
         "delete the instance NAME, else --instance "
         "(DeletarInstancia)",
         {},
         run::deletarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"deslogar-instancia",
         "",
         "log the instance out of WhatsApp (DeslogarInstancia)",
         {},
         run::deslogarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"reiniciar-instancia",
         "",
         "restart the instance (ReiniciarInstancia)",
         {},
         run::reiniciarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"versao-servidor",
         "",
         "the server's version, and the dialect it implies (ObterVersaoServidor)",
         {},
         run::versaoServidor},
        {"obter-instancias",
         "",
         "every instance on the server (obterInstancias)",
         {},
         run::obterInstancias,
         /*offline=*/false,
         /*globalKey=*/true},
        {"obter-dados-instancia",
         "",
         "the details of the instance (obterDadosInstancia)",
         {},
         run::obterDadosInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"enviar-texto",
         "NUMBER TEXT",
         "send a text message (EnviarMensagemDeTexto)",
         {},
         run::enviarTexto},
        {"enviar-midia",
         "NUMBER FILE",
         "send a file as a media message (EnviarMensagemDeMidia)",
         {kCaption},
         run::enviarMidia},
        {"enviar-base64",
         "NUMBER TYPE NAME BASE64",
         "send media given in base64, \"-\" reading it from stdin; TYPE is document, image or "
         "audio (EnviarMensagemDeBase64)",
         {kCaption},
         run::enviarBase64},
        {"status-mensagem",
         "ID NUMBER",
         "the delivery status of a sent message "
         "(StatusDaMensagem)",
         {},
         run::statusMensagem},
        {"enviar-localizacao",
         "NUMBER NAME ADDRESS LATITUDE LONGITUDE",
         "send a location (EnviarLocalizacao)",
         {},
         run::enviarLocalizacao},
        {"enviar-botao",
         "NUMBER TITLE DESCRIPTION THUMBNAIL_URL FOOTER BUTTONS",
         "send a button message; BUTTONS is a JSON array like "
         "[{\"Tipo\":\"reply\",\"Texto\":\"Yes\",\"Id\":\"1\"}] (EnviarBotao)",
         {},
         run::enviarBotao},
        {"enviar-lista",
         "NUMBER TITLE DESCRIPTION BUTTON_TEXT FOOTER SECTIONS",
         "send a list message; SECTIONS is the JSON array of sections the server expects "
         "(EnviarLista)",
         {},
         run::enviarLista},
        {"mencionar-grupo",
         "GROUP_ID TEXT",
         "send a text to a group, mentioning everyone (SendMessageGhostMentionToGroup)",
         {},
         run::mencionarGrupo},
        {"typebot",
         "NUMBER TYPEBOT",
         "start a Typebot flow for a number; the viewer address comes from --typebot-url "
         "(ChamarFluxoTypebot)",
         {{"variavel", "KEY=VALUE", "a variable of the flow; may be repeated", true},
          {"start-session", "", "start a new session (StartSession)"}},
         run::typebot},
        {"ligar", "NUMBER DURATION", "offer a call; v2 only (FazerLigacao)", {}, run::ligar},
        {"obter-contatos",
         "",
         "every contact of the instance (ObterContatos)",
         {},
         run::obterContatos},
        {"obter-dados-contato",
         "NUMBER",
         "the profile of a contact (ObterDadosContato)",
         {},
         run::obterDadosContato},
        {"exist-whats",
         "NUMBERS",
         "which of the comma-separated numbers have WhatsApp (ExistWhats)",
         {},
         run::existWhats},
        {"obter-grupos",
         "",
         "every group of the instance, waiting for its event (ObterGrupos)",
         {},
         run::obterGrupos},
        {"obter-membros-grupo",
         "GROUP_JID",
         "the members of a group (ObterMembrosGrupo)",
         {},
         run::obterMembrosGrupo},
        {"obter-foto-perfil",
         "NUMBER",
         "the profile picture's address, waiting for its event (ObterFotoPerfil)",
         {{"salvar", "", "also save the picture as foto_perfil/NUMBER.jpg (SalvarNoDisco)"},
          {"pasta", "DIR", "folder that receives foto_perfil (default: the program's folder)"}},
         run::obterFotoPerfil},
        {"fila",
         "DOCENV",
         "the rows of the queue table DOCENV (a .dbf) still to be sent, in the order the program "
         "sends them: the number as given and as it goes out, the text (cut), the document and "
         "whether it can be read, and what will go wrong; reads only, locks nothing",
         {kTabela, {"codepage", "NAME", "code page of the table's text (default CP850)"}},
         run::fila,
         true},
        {"diario",
         "DOCENV",
         "the dispatch journal beside the queue table DOCENV (or in the folder DOCENV): each row "
         "in hand or waiting for a retry, how far it got, its failed tries and when the next is "
         "due; reads only, locks nothing",
         {kTabela},
         run::diario,
         true},
        {"entregas",
         "LOG",
         "the rows the program handled: from the record ENTREGAS.dbf beside LOG (the program's "
         "folder, or its log file there) without the server, or else from the log (the file, or "
         "the folder holding it and its rotated files) with each message's status on the server "
         "now (StatusDaMensagem); time, number, message id, status and the error of each failed "
         "row",
         {kTabela,
          {"desde", "WHEN", "from this moment: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], local time"},
          {"ate", "WHEN", "up to this moment, a bare date including its whole day"},
          {"atualizar", "", "with the record: ask the server about the messages not yet read"},
          {"codepage", "NAME", "code page of the record's text (default CP850)"}},
         run::entregas,
         true},
        {"normalizar",
         "NUMBER",
         "the number as the component sends it, after --country and --ddd (NormalizarNumero)",
         {},
         run::normalizar,
         true},
    };
}

std::size_t countWords(std::string_view text, bool optionalOnly) {
    std::size_t count = 0;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        if (!optionalOnly || text[at] == '[') ++count;
        at = text.find(' ', at);
    }
    return count;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = makeCommands();
    return table;
}

const Command* findCommand(std::string_view name) {
    const auto& table = commands();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

std::size_t leastArguments(const Command& command) {
    return countWords(command.arguments, false) - countWords(command.arguments, true);
}

std::size_t mostArguments(const Command& command) { return countWords(command.arguments, false); }

}  // namespace cli
