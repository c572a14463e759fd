// Every fixed text the program shows or writes, in one place.
#pragma once

namespace app::texto {

inline constexpr char kTituloJanela[] = "Vexto - WhatsAPP Evolution";

// Pages of the window.
inline constexpr char kAbaConfiguracao[] = "Configuração da API";
inline constexpr char kAbaQrCode[] = "Leitura do QR-Code";
inline constexpr char kAbaAguarde[] = "tabAguarde";
// The page shows this above the code and kRodapeQrCode tells the user what to do afterwards, so
// the two must describe the same sequence.
inline constexpr char kTituloQrCode[] = "Leia o QR-CODE abaixo em seu celular para conectar a API";
inline constexpr char kRodapeQrCode[] =
    "Apos conectar o QR-Code, confirme as informações na tela de configuração";
inline constexpr char kAguardeEnviando[] = "Aguarde. Enviando mensagens.....";

// Set-up page.
inline constexpr char kNomeInstancia[] = "Nome da instancia";
inline constexpr char kSenhaInstancia[] = "Senha da instancia";
// The log text kTesteSemNumero calls this field by its caption, so a new caption has to be carried
// over there.
inline constexpr char kContato[] = "Contato";
inline constexpr char kTextoEnvio[] = "Texto de Envio:";
inline constexpr char kGrupoAcoes[] = "Ações";
// The digits in the five captions give the order of the steps: an instance must exist before its
// code can be read. Inserting a step means renumbering the ones after it.
inline constexpr char kBotaoCriarInstancia[] = "1 - Criar instancia";
inline constexpr char kBotaoObterQrCode[] = "2 - Obter qrCode";
inline constexpr char kBotaoStatus[] = "3 - Status da instancia";
inline constexpr char kBotaoEnviarTexto[] = "4 - Enviar mensagem de texto";
inline constexpr char kBotaoEnviarAnexo[] = "5 - Enviar anexo";

// The test text of the memo, line by line (blanks at the ends are part of it).
inline constexpr const char* kMensagemTeste[] = {
    "Esta é uma mensagem de teste, ",
    "se voce recebeu🤞",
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
// A third state of its own: before the first check the program knows neither that the instance is
// connected nor that it is not, and must not claim either.
inline constexpr char kDicaSemVerificacao[] = "ainda não verificada";
inline constexpr char kDicaNaFila[] = "Mensagens na fila: ";
inline constexpr char kDicaUltima[] = "Última: ";
inline constexpr char kDicaNenhuma[] = "nenhuma mensagem enviada ainda";
// The blank at the end parts the word from the record's number, as in "registro 12".
inline constexpr char kDicaRegistro[] = "registro ";
inline constexpr char kDicaEnviada[] = "enviada";
inline constexpr char kDicaFalhou[] = "falhou";
inline constexpr char kDicaAs[] = " às ";
// Opens a parenthesis that has to be closed after the time of the next attempt or after
// kDicaAguarda.
inline constexpr char kDicaNovaTentativa[] = " (nova tentativa: ";
// Same text as kDicaAs but a separate constant, so the wording for the next attempt can change
// without touching that of the last message.
inline constexpr char kDicaProxima[] = " às ";
inline constexpr char kDicaAguarda[] = "adiada";

// Log file.
inline constexpr char kRegistroFalhou[] =
    "aviso: o registro não pode ser gravado; o envio continua sem ele: ";

// Message boxes.
inline constexpr char kNaoConectado[] =
    "VEXTO não conectado, entrar em contato com o Suporte para correção das configurações. ";
inline constexpr char kConecteQrCode[] = "Conecte o QR-Code e confirme as informações !";
inline constexpr char kErroDesconhecido[] = "Erro desconhecido.";

// Settings file.
inline constexpr char kArquivoConfiguracao[] = "vexto-whatsapp.ini";
inline constexpr char kConfiguracaoAusente[] =
    "Arquivo de configuração não encontrado ou ilegível: ";
// The setting's name follows, then kNoArquivo with its blanks on both sides, then the file:
// "Configuração ausente ou inválida: X no arquivo vexto-whatsapp.ini".
inline constexpr char kConfiguracaoInvalida[] = "Configuração ausente ou inválida: ";
inline constexpr char kNoArquivo[] = " no arquivo ";
// Mode 600 leaves reading and writing to the file's owner alone, which matters because the global
// key stands in it as text. The file's path follows the colon.
inline constexpr char kAvisoPermissao[] =
    "aviso: o arquivo de configuração pode ser lido por outros usuários e contém a chave "
    "global; use chmod 600: ";

}  // namespace app::texto
