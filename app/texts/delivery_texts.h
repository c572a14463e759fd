// What the desk reads about the record of handled rows: its window, the tray's counts and
// the set-up page's button. Beside messages.h so each stays one subject.
#pragma once

namespace app::texto {

inline constexpr char kJanelaEntregas[] = "Entregas - o que aconteceu com cada mensagem";
inline constexpr char kMenuEntregas[] = "Entregas...";
inline constexpr char kBotaoEntregas[] = "Ver entregas";
inline constexpr char kColunasEntregas[][24] = {"Hora", "Número", "Mensagem ou arquivo", "Situação",
                                                "Motivo"};
inline constexpr char kFiltroNumero[] = "Número:";
inline constexpr char kFiltroSituacao[] = "Situação:";
inline constexpr char kTodasSituacoes[] = "Todas";
inline constexpr char kBotaoReenviar[] = "Reenviar";
inline constexpr char kBotaoAtualizar[] = "Atualizar";
inline constexpr char kReenviada[] = "Colocada de novo na fila: registro ";
inline constexpr char kSemRegistro[] = "Nenhuma mensagem foi tratada ainda.";
inline constexpr char kRegistroIlegivel[] = "Não foi possível ler as entregas: ";
inline constexpr char kLinhasMostradas[] = " de ";
inline constexpr char kLinhasMensagens[] = " mensagens";
inline constexpr char kLinhasMensagem[] = " mensagem";  // of one

// The tray's line for today: sent, delivered, read, refused, not delivered.
inline constexpr char kDicaHoje[] = "Hoje: ";
inline constexpr char kDicaHojeEnviadas[] = " env.";
inline constexpr char kDicaHojeEntregues[] = " entr.";
inline constexpr char kDicaHojeLidas[] = " lidas";
inline constexpr char kDicaHojeLida[] = " lida";  // one
inline constexpr char kDicaHojeRecusadas[] = " recus.";
inline constexpr char kDicaHojeNaoEntregues[] = " não entr.";

}  // namespace app::texto
