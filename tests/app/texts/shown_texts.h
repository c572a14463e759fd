// What a person reads, as literals: the window's captions, the tray, the message boxes, the
// settings file's refusals. Tests compare what the program shows or writes with these, never
// with the program's own constants, so a text changed by mistake fails; a text changed on
// purpose is changed here too, in the one place.
#pragma once

namespace shown {

inline constexpr char kTituloJanela[] = "Vexto - WhatsApp Evolution";

// Pages of the window.
inline constexpr char kAbaConfiguracao[] = "Configuração da API";
inline constexpr char kAbaQrCode[] = "Leitura do QR-Code";
inline constexpr char kAbaAguarde[] = "Aguarde";
inline constexpr char kTituloQrCode[] = "Leia o QR-CODE abaixo em seu celular para conectar a API";
inline constexpr char kRodapeQrCode[] =
    "Após conectar o QR-Code, confirme as informações na tela de configuração";
inline constexpr char kAguardeEnviando[] = "Aguarde. Enviando mensagens.....";

// Set-up page.
inline constexpr char kNomeInstancia[] = "Nome da instância";
inline constexpr char kSenhaInstancia[] = "Senha da instância";
inline constexpr char kContato[] = "Contato";
inline constexpr char kTextoEnvio[] = "Texto de Envio:";
inline constexpr char kGrupoAcoes[] = "Ações";
inline constexpr char kBotaoCriarInstancia[] = "1 - Criar instância";
inline constexpr char kBotaoObterQrCode[] = "2 - Obter qrCode";
inline constexpr char kBotaoStatus[] = "3 - Status da instância";
inline constexpr char kBotaoEnviarTexto[] = "4 - Enviar mensagem de texto";
inline constexpr char kBotaoEnviarAnexo[] = "5 - Enviar anexo";
inline constexpr char kBotaoStatusEmDuasLinhas[] = "3 - Status\nda instância";
inline constexpr char kBotaoEnviarTextoEmDuasLinhas[] = "4 - Enviar\nmensagem de texto";

// What the QR page says while a phone pairs, and once it has.
inline constexpr char kQrAindaSemCodigo[] =
    "O servidor ainda não gerou o QR-Code. Aguarde: ele é pedido de novo em instantes.";
inline constexpr char kQrEncerrado[] =
    "O QR-Code não foi lido a tempo e deixou de ser renovado. Clique em \"2 - Obter qrCode\" "
    "para tentar de novo.";
inline constexpr char kQrConectado[] = "WhatsApp conectado!";
inline constexpr char kQrJaConectada[] =
    "Esta instância já está conectada ao WhatsApp: não é preciso ler o QR-Code.";
inline constexpr char kQrNumero[] = "Número: ";
inline constexpr char kQrPerfil[] = "Perfil: ";
inline constexpr char kQrConfirme[] =
    "Volte à aba \"Configuração da API\" e clique em Confirmar para gravar.";

// What the state "3" shows means, after the server's own word.
inline constexpr char kEstadoOpen[] = "Conectada: o celular está vinculado e as mensagens saem.";
inline constexpr char kEstadoConnecting[] =
    "Conectando: aguardando a leitura do QR-Code, ou reconectando ao WhatsApp.";
inline constexpr char kEstadoClose[] =
    "Não conectada: nenhum celular vinculado. Use \"2 - Obter qrCode\" e leia o código.";

// The status line of a test send that went out.
inline constexpr char kEnvioTextoOk[] = "Mensagem de texto enviada para ";
inline constexpr char kEnvioAnexoOk[] = "Anexo %1 enviado para ";
inline constexpr char kEnvioId[] = "id da mensagem: ";
inline constexpr char kEnvioSemId[] = "o servidor não devolveu o id da mensagem";

// The test text of the memo, line by line (blanks at the ends are part of it).
inline constexpr const char* kMensagemTeste[] = {
    "Esta é uma mensagem de teste, ",
    "se você recebeu🤞",
    "é porque deu certo 😍.",
    "",
    "*Pode usar negrito* e qualquer ",
    "outro comando ",
    "nativo ",
    "do WhatsApp",
};

// Tray.
inline constexpr char kMenuFechar[] = "Fechar ";
// The tooltip during dispatch, one line each.
inline constexpr char kDicaInstancia[] = "Instância: ";
inline constexpr char kDicaConectada[] = "conectada";
inline constexpr char kDicaNaoConectada[] = "NÃO conectada";
inline constexpr char kDicaDesde[] = " desde ";
inline constexpr char kDicaSemVerificacao[] = "ainda não verificada";
inline constexpr char kDicaNaFila[] = "Mensagens na fila: ";
inline constexpr char kDicaUltima[] = "Última: ";
inline constexpr char kDicaNenhuma[] = "nenhuma mensagem enviada ainda";
inline constexpr char kDicaRegistro[] = "registro ";
inline constexpr char kDicaNovaTentativa[] = " (nova tentativa: ";
inline constexpr char kDicaProxima[] = " às ";
inline constexpr char kDicaAguarda[] = "adiada";
// While no row can go out because the dispatch journal cannot record it.
inline constexpr char kDicaDiarioSemGravar[] =
    "Envio parado: o diário de envio não grava (veja o log)";

// Counts, each in its singular for one and its plural for none and for many: the deliveries
// window's total, its filter list, the tray's day and its messages not delivered.
inline constexpr char kRegistrosMostrados[] = "%1 de %2 mensagem";
inline constexpr char kRegistrosMostradosPlural[] = "%1 de %2 mensagens";
inline constexpr const char* kFiltrosSituacao[] = {"Todas",    "Na fila",      "Enviada",
                                                   "Entregue", "Lida",         "Problema",
                                                   "Recusada", "Não entregue", "Reenviada"};
inline constexpr const char* kFiltrosSituacaoPlural[] = {
    "Todas",     "Na fila",   "Enviadas",      "Entregues", "Lidas",
    "Problemas", "Recusadas", "Não entregues", "Reenviadas"};
inline constexpr char kDicaHoje[] = "Hoje: ";
inline constexpr char kDicaHojeEnviadas[] = " enviada";
inline constexpr char kDicaHojeEnviadasPlural[] = " enviadas";
inline constexpr char kDicaHojeEntregues[] = " entregue";
inline constexpr char kDicaHojeEntreguesPlural[] = " entregues";
inline constexpr char kDicaHojeLidas[] = " lida";
inline constexpr char kDicaHojeLidasPlural[] = " lidas";
inline constexpr char kDicaHojeRecusadas[] = " recusada";
inline constexpr char kDicaHojeRecusadasPlural[] = " recusadas";
inline constexpr char kDicaNaoEntregues[] = "%1 mensagem NÃO entregue (veja Entregas)";
inline constexpr char kDicaNaoEntreguesPlural[] = "%1 mensagens NÃO entregues (veja Entregas)";
inline constexpr char kAvisoNaoEntregues[] =
    "%1 mensagem não foi entregue a tempo. Veja Entregas, filtro \"Problemas\".";
inline constexpr char kAvisoNaoEntreguesPlural[] =
    "%1 mensagens não foram entregues a tempo. Veja Entregas, filtro \"Problemas\".";

// Log file: the notes a support person reads there.
inline constexpr char kNotaSemChaveGlobal[] =
    "sem chave global nesta máquina: a criação da instância fica de fora; a instância já deve "
    "existir no servidor";
inline constexpr char kNotaChaveGlobalRecusada[] =
    "chave global recusada pelo servidor: ela é descartada e pedida de novo";
inline constexpr char kNotaInstanciaNaoVerificada[] =
    "a instância não pôde ser criada nem verificada: ";
inline constexpr char kNotaEncerrando[] =
    "o programa termina assim que a troca em andamento acabar";
inline constexpr char kLogFalhou[] =
    "aviso: o log não pode ser gravado; o envio continua sem ele: ";

// A fault of the settings met on the way to the server, said at once.
inline constexpr char kFalhaDeConfiguracao[] =
    "Nenhuma mensagem foi enviada: {motivo}. Corrija o arquivo vexto-whatsapp.ini (veja "
    "LEIA-ME.txt) e abra o programa de novo.";

// Message boxes.
inline constexpr char kNaoConectado[] =
    "VEXTO não conectado, entrar em contato com o Suporte para correção das configurações. ";
inline constexpr char kConecteQrCode[] = "Conecte o QR-Code e confirme as informações!";
inline constexpr char kErroDesconhecido[] = "Erro desconhecido.";

// Settings file.
inline constexpr char kArquivoConfiguracao[] = "vexto-whatsapp.ini";
inline constexpr char kConfiguracaoAusente[] =
    "Arquivo de configuração não encontrado ou ilegível: ";
inline constexpr char kConfiguracaoInvalida[] = "Configuração ausente ou inválida: ";
inline constexpr char kNoArquivo[] = " no arquivo ";
// Why a value is refused, after the key and the file, in parentheses.
inline constexpr char kNaoInformada[] = "não informada";
inline constexpr char kEsperado[] = "esperado: ";
inline constexpr char kEsperadoInteiro[] = "um número inteiro";
inline constexpr char kAPartirDe[] = " a partir de ";
inline constexpr char kDe[] = " de ";
inline constexpr char kA[] = " a ";
inline constexpr char kEsperadoEndereco[] = "https://servidor[:porta], sem caminho nem / no fim";
inline constexpr char kEsperadoChaveGlobal[] = "32 dígitos hexadecimais";
inline constexpr char kEsperadoChaveInstancia[] = "22 letras minúsculas ou algarismos";
inline constexpr char kEsperadoHttps[] = "um endereço https://";
inline constexpr char kEsperadoVersao[] = "auto, V1 ou V2";
inline constexpr char kEsperadoPaginaDeCodigo[] = "o nome de uma página de código, como CP850";
inline constexpr char kEsperadoTravas[] = "all, vfp, foxpro ou clipper";
inline constexpr char kEsperadoSimNao[] = "1 ou 0 (sim ou nao, true ou false, on ou off)";
inline constexpr char kArquivoNaoEncontrado[] = "arquivo não encontrado: ";
inline constexpr char kArquivoIlegivel[] = "arquivo ilegível: ";
inline constexpr char kArquivoSemCertificado[] =
    "o arquivo não contém um certificado (um .pem que começa com -----BEGIN CERTIFICATE-----): ";
inline constexpr char kAvisoPermissao[] =
    "aviso: o arquivo de configuração pode ser lido por outros usuários e contém uma chave de "
    "acesso ao servidor; use chmod 600: ";
// Windows has no mode bits: the file's access list (Propriedades, aba Segurança) decides.
inline constexpr char kAvisoPermissaoWindows[] =
    "aviso: o arquivo de configuração pode ser lido por outros usuários (Todos, Usuários, "
    "Usuários autenticados, INTERATIVO, Usuários do domínio ou Convidados) e contém uma chave de "
    "acesso ao servidor; em Propriedades, aba Segurança, deixe a leitura só para as contas que "
    "executam o programa: ";

// The question for the server's global key, when the settings file holds none.
inline constexpr char kTituloChaveGlobal[] = "Chave global do servidor";
inline constexpr char kPerguntaChaveGlobal[] =
    "Para criar a instância, informe a chave global (GlobalAPI) do servidor Evolution API: a "
    "chave mestra do servidor, com 32 caracteres, fornecida pelo suporte.\n\n"
    "Ela é usada só enquanto esta janela estiver aberta e não é gravada em nenhum arquivo.";
inline constexpr char kBotaoUsarChave[] = "Usar a chave";
inline constexpr char kBotaoCancelarChave[] = "Cancelar";
inline constexpr char kChaveGlobalRecusada[] =
    "A chave global foi recusada pelo servidor: confira a chave (GlobalAPI) com o suporte e "
    "informe-a de novo.";
// The set-up window stays open when the instance cannot be created or checked.
inline constexpr char kInstanciaNaoVerificada[] =
    "A instância \"{nome}\" não foi criada nem verificada, e nada foi gravado: {motivo} A janela "
    "continua aberta: confira o nome e a senha da instância, ou clique em \"1 - Criar instância\" "
    "e informe a chave global.";
inline constexpr char kMotivoSenhaRecusada[] = "o servidor recusou a senha da instância.";
inline constexpr char kMotivoSemInstancia[] = "o servidor não tem essa instância.";

// A test send refused before any request.
inline constexpr char kRecusaNumeroVazio[] =
    "Nenhum número informado em Contato: digite o telefone com DDD";
// A queue row whose number has no digit, refused before any request.
inline constexpr char kRecusaSemNumero[] =
    "O registro {registro} não tem número de telefone: nada foi enviado. Confira o telefone do "
    "cliente e gere a mensagem de novo";

// A test send whose Contato holds text but no digit, refused before any request.
inline constexpr char kRecusaContatoSemAlgarismo[] =
    "Contato não tem um número de telefone (\"{contato}\" não tem nenhum algarismo): nada foi "
    "enviado. Digite o telefone com DDD";

// Words of English that no text a person reads may hold (whole words, any case): the
// program's own texts, the window, the boxes, vexto-evolution's lines and tables, the free
// text of the log's lines.
inline constexpr const char* kPalavrasInglesas[] = {
    "error",    "failed",  "failure",  "record",   "file",     "not connected", "transport",
    "cannot",   "unknown", "missing",  "invalid",  "warning",  "timeout",       "usage",
    "readable", "number",  "document", "dispatch", "couldn't", "server",   "journal",
    "pending",  "queue",   "retry",    "receipt",  "shapes",   "the",
};

// More English of the table engine's own texts, whole words in any case, that its errors
// a person reads (a box, the install check, the log) may not hold either.
inline constexpr const char* kPalavrasInglesasDoMotor[] = {
    "is",        "the",        "of",        "by",     "another", "table",   "row",
    "header",    "locked",     "open",      "shared", "short",   "already", "exists",
    "exclusive", "program",    "read-only", "field",  "memo",    "block",   "offset",
    "length",    "bytes long", "not",       "valid",  "ends",
};

}  // namespace shown
