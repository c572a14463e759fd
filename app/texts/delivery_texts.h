// What the desk reads about the record of handled rows: its window, the tray's counts and
// the set-up page's button. Beside messages.h so each stays one subject.
#pragma once

#include "plural.h"

namespace app::texto {

inline constexpr char kJanelaEntregas[] = "Entregas - o que aconteceu com cada mensagem";
inline constexpr char kMenuEntregas[] = "Entregas...";
inline constexpr char kBotaoEntregas[] = "Ver entregas";
inline constexpr char kColunasEntregas[][24] = {
    "Enviada", "Número", "Mensagem ou arquivo", "Situação", "Entregue", "Lida", "Motivo"};
inline constexpr char kFiltroNumero[] = "Número:";
inline constexpr char kFiltroSituacao[] = "Situação:";
// The situation filter's entries, in the order of app::Filter; each shows its count, and
// agrees with it ("Lida (1)", "Lidas (3)").
inline constexpr Plural kFiltrosSituacao[] = {
    {"Todas", "Todas"},         {"Na fila", "Na fila"},
    {"Enviada", "Enviadas"},    {"Entregue", "Entregues"},
    {"Lida", "Lidas"},          {"Problema", "Problemas"},
    {"Recusada", "Recusadas"},  {"Não entregue", "Não entregues"},
    {"Reenviada", "Reenviadas"}};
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
// The records shown of all there are; the noun agrees with the total ("1 de 1 mensagem").
inline constexpr Plural kRegistrosMostrados = {"%1 de %2 mensagem", "%1 de %2 mensagens"};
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
inline constexpr Plural kDicaHojeEnviadas = {" enviada", " enviadas"};
inline constexpr Plural kDicaHojeEntregues = {" entregue", " entregues"};
inline constexpr Plural kDicaHojeLidas = {" lida", " lidas"};
inline constexpr Plural kDicaHojeRecusadas = {" recusada", " recusadas"};
// The tooltip's first line while messages wait for a delivery in vain, and the notification.
inline constexpr Plural kDicaNaoEntregues = {"%1 mensagem NÃO entregue (veja Entregas)",
                                             "%1 mensagens NÃO entregues (veja Entregas)"};
inline constexpr Plural kAvisoNaoEntregues = {
    "%1 mensagem não foi entregue a tempo. Veja Entregas, filtro \"Problemas\".",
    "%1 mensagens não foram entregues a tempo. Veja Entregas, filtro \"Problemas\"."};
inline constexpr char kReenviadaRegistro[] = "reenviada (registro %1)";

}  // namespace app::texto
