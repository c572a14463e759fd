// What the desk reads about the record of handled rows: its window, the tray's counts and
// the set-up page's button. Beside messages.h so each stays one subject.
#pragma once

namespace app::texto {

inline constexpr char kJanelaEntregas[] = "Entregas - o que aconteceu com cada mensagem";
inline constexpr char kMenuEntregas[] = "Entregas...";
inline constexpr char kBotaoEntregas[] = "Ver entregas";
inline constexpr char kColunasEntregas[][24] = {
    "Enviada", "Número", "Mensagem ou arquivo", "Situação", "Entregue", "Lida", "Motivo"};
inline constexpr char kFiltroNumero[] = "Número:";
inline constexpr char kFiltroSituacao[] = "Situação:";
// The situation filter's entries, in the order of app::Filter; each shows its count.
inline constexpr const char* kFiltrosSituacao[] = {"Todas",     "Na fila",       "Enviadas",
                                                   "Entregues", "Lidas",         "Problemas",
                                                   "Recusadas", "Não entregues", "Reenviadas"};
inline constexpr char kNaFila[] = "na fila";
inline constexpr char kEmEnvio[] = "enviando agora";
inline constexpr char kBotaoReenviar[] = "Reenviar";
inline constexpr char kBotaoSemWhatsApp[] = "Sem WhatsApp: corrija o número";
inline constexpr char kNotaSemWhatsApp[] =
    "Este número não tem WhatsApp: reenviar encontraria a mesma recusa. Corrija o número do "
    "cliente no sistema e mande a mensagem de novo por lá.";
inline constexpr char kReenviada[] =
    "Colocada de novo na fila como registro %1; a original fica marcada como reenviada.";
inline constexpr char kJaReenviada[] =
    "Esta mensagem já foi reenviada (registro %1 da fila). Mandar mais uma cópia ao cliente?";
inline constexpr char kTituloReenviar[] = "Reenviar";
inline constexpr char kLendoEntregas[] = "Lendo as entregas...";
inline constexpr char kSemRegistro[] = "Nenhuma mensagem foi tratada ainda.";
inline constexpr char kRegistroIlegivel[] = "Não foi possível ler as entregas: ";
inline constexpr char kLinhasMostradas[] = " de ";
inline constexpr char kLinhasMensagens[] = " mensagens";
inline constexpr char kTituloDetalhes[] = "Detalhes da mensagem";
// The details of a row, one line each: the name, then the value.
inline constexpr char kDetalheSituacao[] = "Situação";
inline constexpr char kDetalheNumero[] = "Número no sistema";
inline constexpr char kDetalheEnviadoPara[] = "Enviada para";
inline constexpr char kDetalheJid[] = "Conta do WhatsApp";
inline constexpr char kDetalheTipo[] = "Tipo";
inline constexpr char kDetalheTexto[] = "texto";
inline constexpr char kDetalheDocumento[] = "documento";
inline constexpr char kDetalheConteudo[] = "Mensagem ou arquivo";
inline constexpr char kDetalheLegenda[] = "Legenda";
inline constexpr char kDetalheTratada[] = "Tratada em";
inline constexpr char kDetalheEnviada[] = "Enviada em";
inline constexpr char kDetalheEntregue[] = "Entregue em";
inline constexpr char kDetalheLida[] = "Lida em";
inline constexpr char kDetalheAlterada[] = "Última mudança";
inline constexpr char kDetalheMotivo[] = "Motivo";
inline constexpr char kDetalheStatus[] = "Situação no servidor";
inline constexpr char kDetalheConsultas[] = "Consultas ao servidor";
inline constexpr char kDetalheInstancia[] = "Instância";
inline constexpr char kDetalheId[] = "Id da mensagem";
inline constexpr char kDetalheFila[] = "Registro na fila";
inline constexpr char kDetalheReenviadaComo[] = "Reenviada como";
inline constexpr char kDetalheCopiaDe[] = "Cópia de";
inline constexpr char kDetalheRegistroFila[] = "registro %1 da fila";

// The tray's line for today: sent, delivered, read, refused, not delivered.
inline constexpr char kDicaHoje[] = "Hoje: ";
inline constexpr char kDicaHojeEnviadas[] = " env.";
inline constexpr char kDicaHojeEntregues[] = " entr.";
inline constexpr char kDicaHojeLidas[] = " lidas";
inline constexpr char kDicaHojeRecusadas[] = " recus.";
// The tooltip's first line while messages wait for a delivery in vain, and the notification.
inline constexpr char kDicaUmaNaoEntregue[] = "1 mensagem NÃO entregue (veja Entregas)";
inline constexpr char kDicaNaoEntregues[] = "%1 mensagens NÃO entregues (veja Entregas)";
inline constexpr char kAvisoUmaNaoEntregue[] =
    "1 mensagem não foi entregue a tempo. Veja Entregas, filtro \"Problemas\".";
inline constexpr char kAvisoNaoEntregues[] =
    "%1 mensagens não foram entregues a tempo. Veja Entregas, filtro \"Problemas\".";
inline constexpr char kReenviadaRegistro[] = "reenviada (registro %1)";

}  // namespace app::texto
