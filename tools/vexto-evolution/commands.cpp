#include "commands.h"

#include <algorithm>

#include "runners.h"

namespace cli {

namespace {

const OptionDef kCaption{"caption", "TEXTO", "legenda mostrada com a mídia (MediaCaption)"};
const OptionDef kTabela{"tabela", "", "mostra uma tabela em vez de JSON"};
const OptionDef kCodePage{"codepage", "NOME", "página de código do texto da tabela (padrão CP850)"};

std::vector<Command> makeCommands() {
    return {
        {"criar-instancia",
         "",
         "cria a instância --instance com a chave --key, se houver (CriarInstancia); o evento "
         "traz a chave que o servidor deu",
         {},
         run::criarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"alterar-propriedades",
         "",
         "troca as configurações de comportamento da instância; uma opção omitida vale falso "
         "(AlterarPropriedadesInstancia)",
         {{"rejeitar-ligacao", "", "rejeita ligações"},
          {"ignorar-grupos", "", "ignora mensagens de grupos"},
          {"sempre-online", "", "aparece sempre on-line"},
          {"ler-mensagens", "", "marca as mensagens como lidas"},
          {"ler-status", "", "marca os status como vistos"},
          {"mensagem-rejeita-ligacao", "TEXTO",
           "mensagem enviada a quem teve a ligação rejeitada"}},
         run::alterarPropriedades,
         /*offline=*/false,
         /*globalKey=*/true},
        {"status-instancia",
         "",
         "o estado da conexão da instância (StatusInstancia)",
         {},
         run::statusInstancia},
        {"obter-qrcode",
         "",
         "o QR-Code de pareamento, aguardando o seu evento (ObterQrCode)",
         {{"png", "ARQUIVO", "grava também a imagem em ARQUIVO"},
          {"terminal", "",
           "desenha também a imagem no stderr, se o terminal for largo o bastante"}},
         run::obterQrCode},
        {"deletar-instancia",
         "[NOME]",
         "apaga a instância NOME, senão a --instance "
         "(DeletarInstancia)",
         {},
         run::deletarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"deslogar-instancia",
         "",
         "desconecta a instância do WhatsApp (DeslogarInstancia)",
         {},
         run::deslogarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"reiniciar-instancia",
         "",
         "reinicia a instância (ReiniciarInstancia)",
         {},
         run::reiniciarInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"versao-servidor",
         "",
         "a versão do servidor e o dialeto que ela indica (ObterVersaoServidor)",
         {},
         run::versaoServidor},
        {"obter-instancias",
         "",
         "todas as instâncias do servidor (obterInstancias)",
         {},
         run::obterInstancias,
         /*offline=*/false,
         /*globalKey=*/true},
        {"obter-dados-instancia",
         "",
         "os dados da instância (obterDadosInstancia)",
         {},
         run::obterDadosInstancia,
         /*offline=*/false,
         /*globalKey=*/true},
        {"enviar-texto",
         "NUMERO TEXTO",
         "envia uma mensagem de texto (EnviarMensagemDeTexto)",
         {},
         run::enviarTexto},
        {"enviar-midia",
         "NUMERO ARQUIVO",
         "envia um arquivo como mensagem de mídia (EnviarMensagemDeMidia)",
         {kCaption},
         run::enviarMidia},
        {"enviar-base64",
         "NUMERO TIPO NOME BASE64",
         "envia mídia dada em base64, \"-\" para lê-la do stdin; TIPO é document, image ou "
         "audio (EnviarMensagemDeBase64)",
         {kCaption},
         run::enviarBase64},
        {"status-mensagem",
         "ID NUMERO",
         "o status de entrega de uma mensagem enviada "
         "(StatusDaMensagem)",
         {},
         run::statusMensagem},
        {"enviar-localizacao",
         "NUMERO NOME ENDERECO LATITUDE LONGITUDE",
         "envia uma localização (EnviarLocalizacao)",
         {},
         run::enviarLocalizacao},
        {"enviar-botao",
         "NUMERO TITULO DESCRICAO URL_MINIATURA RODAPE BOTOES",
         "envia uma mensagem com botões; BOTOES é um array JSON como "
         "[{\"Tipo\":\"reply\",\"Texto\":\"Yes\",\"Id\":\"1\"}] (EnviarBotao)",
         {},
         run::enviarBotao},
        {"enviar-lista",
         "NUMERO TITULO DESCRICAO TEXTO_BOTAO RODAPE SECOES",
         "envia uma mensagem de lista; SECOES é o array JSON de seções que o servidor espera "
         "(EnviarLista)",
         {},
         run::enviarLista},
        {"mencionar-grupo",
         "ID_GRUPO TEXTO",
         "envia um texto a um grupo, mencionando todos (SendMessageGhostMentionToGroup)",
         {},
         run::mencionarGrupo},
        {"typebot",
         "NUMERO TYPEBOT",
         "inicia um fluxo do Typebot para um número; o endereço do visualizador vem de "
         "--typebot-url "
         "(ChamarFluxoTypebot)",
         {{"variavel", "CHAVE=VALOR", "uma variável do fluxo; pode ser repetida", true},
          {"start-session", "", "inicia uma nova sessão (StartSession)"}},
         run::typebot},
        {"ligar", "NUMERO DURACAO", "oferece uma ligação; só v2 (FazerLigacao)", {}, run::ligar},
        {"obter-contatos",
         "",
         "todos os contatos da instância (ObterContatos)",
         {},
         run::obterContatos},
        {"obter-dados-contato",
         "NUMERO",
         "o perfil de um contato (ObterDadosContato)",
         {},
         run::obterDadosContato},
        {"exist-whats",
         "NUMEROS",
         "quais dos números separados por vírgula têm WhatsApp (ExistWhats)",
         {},
         run::existWhats},
        {"obter-grupos",
         "",
         "todos os grupos da instância, aguardando o seu evento (ObterGrupos)",
         {},
         run::obterGrupos},
        {"obter-membros-grupo",
         "JID_GRUPO",
         "os membros de um grupo (ObterMembrosGrupo)",
         {},
         run::obterMembrosGrupo},
        {"obter-foto-perfil",
         "NUMERO",
         "o endereço da foto de perfil, aguardando o seu evento (ObterFotoPerfil)",
         {{"salvar", "", "grava também a foto como foto_perfil/NUMERO.jpg (SalvarNoDisco)"},
          {"pasta", "PASTA", "pasta que recebe foto_perfil (padrão: a pasta do programa)"}},
         run::obterFotoPerfil},
        {"fila",
         "DOCENV",
         "as linhas da tabela de fila DOCENV (um .dbf) ainda por enviar, na ordem em que o "
         "programa as envia: o número como foi dado e como sai, o texto (cortado), o documento "
         "e se ele pode ser lido, e o que vai dar errado; só lê, não trava nada",
         {kTabela, kCodePage},
         run::fila,
         true},
        {"criar-tabelas",
         "PASTA",
         "cria as tabelas que faltam, vazias e com os campos que o aplicativo de gestão lhes dá: "
         "a fila PASTA/DOCENV.dbf e a tabela da empresa PASTA/Firma<N>/DADOS2.dbf (N de "
         "--empresa); uma tabela que já existe fica como está",
         {{"empresa", "N", "o número da empresa, que dá a pasta Firma<N> (padrão 1)"}, kCodePage},
         run::criarTabelas,
         true},
        {"enfileirar",
         "DOCENV NUMERO TEXTO",
         "acrescenta à fila DOCENV (a tabela, ou a pasta que tem DOCENV.dbf) uma mensagem a "
         "enviar, sob a trava de inclusão que os aplicativos xBase usam: o texto, ou o documento "
         "de --documento com TEXTO como legenda; o programa a envia no próximo ciclo",
         {{"documento", "ARQUIVO", "o arquivo a enviar como documento (PATH_DOC)"}, kCodePage},
         run::enfileirar,
         true},
        {"diario",
         "DOCENV",
         "o diário de envio ao lado da tabela de fila DOCENV (ou na pasta DOCENV): cada linha "
         "em andamento ou aguardando nova tentativa, até onde chegou, as tentativas que falharam "
         "e quando vem a próxima; só lê, não trava nada",
         {kTabela},
         run::diario,
         true},
        {"entregas",
         "LOG",
         "as linhas que o programa tratou: do registro VXENTREG.dbf ao lado de LOG (a pasta do "
         "programa, ou o arquivo de log nela), sem o servidor; ou então do log (o arquivo, ou a "
         "pasta com ele e os arquivos rodados), com o status de cada mensagem no servidor agora "
         "(StatusDaMensagem): hora, número, id da mensagem, status e o erro de cada linha que "
         "falhou",
         {kTabela,
          {"desde", "QUANDO",
           "a partir deste momento: AAAA-MM-DD ou AAAA-MM-DDTHH:MM[:SS], hora local"},
          {"ate", "QUANDO", "até este momento; uma data sozinha inclui o dia inteiro"},
          {"atualizar", "", "com o registro: pergunta ao servidor pelas mensagens ainda não lidas"},
          kCodePage},
         run::entregas,
         true},
        {"normalizar",
         "NUMERO",
         "o número como o componente o envia, após --country e --ddd (NormalizarNumero)",
         {},
         run::normalizar,
         true},
    };
}

// Counts the space-separated words of an argument text, or just those that begin with "[" when
// optionalOnly is set. For "NUMBER TEXT" the first word starts at 0 and ends at 6, the second
// starts at 7 and has no space after it, so the count is 2. An empty text gives 0. Only the first
// character of a word is examined, so an optional argument must be written without spaces inside
// its brackets: "[A B]" would count as two words, one of them optional.
std::size_t countWords(std::string_view text, bool optionalOnly) {
    std::size_t count = 0;
    std::size_t at = 0;
    // Skipping the whole run of spaces first means that leading, trailing or doubled spaces add no
    // words.
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        if (!optionalOnly || text[at] == '[') ++count;
        // After the last word this yields npos; the next search from npos also finds nothing,
        // which ends the loop.
        at = text.find(' ', at);
    }
    return count;
}

}  // namespace

const std::vector<Command>& commands() {
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even when threads race for it. The vector must not be changed afterwards, since
    // findCommand() hands out pointers to its elements.
    static const std::vector<Command> table = makeCommands();
    return table;
}

// Compares the whole name, with case, and accepts no abbreviations. If two entries shared a name
// the first would win and the second could not be reached, so names have to stay unique. The
// caller does not own the result and must check it for nullptr.
const Command* findCommand(std::string_view name) {
    const auto& table = commands();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

// All words less the optional ones. "[NAME]" gives 1 - 1 = 0, so that command may be called with
// no argument, while "NUMBER TEXT" gives 2 - 0 = 2. The subtraction cannot go below zero, because
// each word counted as optional is also in the full count.
std::size_t leastArguments(const Command& command) {
    return countWords(command.arguments, false) - countWords(command.arguments, true);
}

// Optional words count here, so "[NAME]" allows 1 argument. There is no notation for an open-ended
// list: a command that takes several values has to receive them in one word, as "NUMBERS" does
// with its commas.
std::size_t mostArguments(const Command& command) { return countWords(command.arguments, false); }

}  // namespace cli
