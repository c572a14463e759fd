// The free text of the log's lines, as a support person reads it: the dispatch journal, the
// record of handled rows and its receipts, the queue, the retries and the server's API
// version. The event names and the keys (`record=`, `why=`, `document=kept`) are what the
// tools read, and stay as they are; only the words after them are here. A text ending in a
// space, a colon or a parenthesis is followed by what the program found (an error, a path,
// a count); one starting with "; " follows another reason.
#pragma once

namespace app::texto {

// The dispatch journal.
inline constexpr char kDiarioInutilizavel[] =
    "diário de envio inutilizável; o envio continua sem ele: ";
inline constexpr char kDiarioNaoVerificado[] = "diário de envio não verificado: ";
inline constexpr char kDiarioNaoLido[] = "diário de envio não lido: ";
inline constexpr char kDiarioNaoGravado[] = "diário de envio não gravado: ";
inline constexpr char kDiarioNaoGravadoNoDisco[] = "diário de envio não foi gravado no disco: ";
inline constexpr char kDiarioFalha[] = "diário de envio: ";
// The three findings below start without a blank, so the space before them has to come from the
// text in front, as it does here.
inline constexpr char kDiario[] = "diário de envio ";
inline constexpr char kDiarioAlheio[] = "não é deste programa ou tem o cabeçalho danificado";
inline constexpr char kDiarioTruncado[] = "está truncado";
inline constexpr char kDiarioPosicaoDanificada[] = "tem uma posição danificada";
// Carries its own separator in front and a blank behind, so it can follow any of the findings
// directly, with the new name right after it.
inline constexpr char kGuardadoAParteComo[] = "; guardado à parte como ";
// Opens a parenthesis that it does not close: the error goes next, and the caller has to add the
// ")".
inline constexpr char kFalhou[] = " (falhou: ";
// Starts with a blank because it follows a name directly.
inline constexpr char kSomenteLeitura[] = " é somente leitura";
// What a restart finds in the journal of a copy that stopped.
inline constexpr char kSobraRegistro[] = "o registro ";
// Comes after the record's number and before one of the three document endings below. With record
// 12: "o registro 12 foi enviado e marcado antes de o programa parar; não tinha documento".
inline constexpr char kSobraEnviadoEMarcado[] =
    " foi enviado e marcado antes de o programa parar; ";
inline constexpr char kSobraSemDocumento[] = "não tinha documento";
// One file may be cited by several rows, so a sent row's document stays while another pending row
// still needs it.
inline constexpr char kSobraDocumentoFica[] =
    "o documento fica: um registro pendente da fila cita o mesmo arquivo";
inline constexpr char kSobraDocumentoApagado[] = "o documento é apagado agora";
// Begins by closing a parenthesis, so the text before it must have opened one after the record's
// number.
inline constexpr char kSobraDescartada[] =
    ") não está mais pendente como estava; sua entrada no diário de envio é descartada";

// The queue, tick by tick.
inline constexpr char kRegistroTravado[] = "travado por outro programa; fica na fila";
// Only the row named waits here; compare kTodosFicamNaFila, where the whole queue stands still.
inline constexpr char kAguardaNovaTentativa[] =
    "aguardando a nova tentativa; os registros seguintes continuam";
inline constexpr char kFilaFicaComoEsta[] = "; os registros ficam na fila";
inline constexpr char kFilaIlegivel[] =
    "; os registros aguardam e saem assim que a fila puder ser lida";
// Ends inside an open parenthesis: the number of the first row held and a ")" complete it. The
// rule it states is that a send is noted in the journal before the row leaves, so a restart can
// tell that the row was under way.
inline constexpr char kDiarioNaoGravaEnvio[] =
    "o diário de envio não consegue gravar o envio de um registro antes que ele saia; nenhum "
    "registro é enviado até que consiga (o primeiro retido: registro ";
// A refusal every row would meet alike: the queue is held.
inline constexpr char kRetidaConfiraInstancia[] =
    " embora o pedido do estado passe: confira o endereço do servidor e o nome da instância";
// Differs from the text above in what the reader is sent to check: there the server's address and
// the instance's name, here the key and its permissions. Exchanging the two would point support at
// the wrong setting.
inline constexpr char kRetidaConfiraChave[] =
    " embora o pedido do estado passe: confira a chave da instância e as suas permissões";
inline constexpr char kTodosFicamNaFila[] = "; todos os registros ficam na fila";
// The duration follows directly. No unit is given here, so it has to come with the value.
inline constexpr char kRetencaoDurou[] = "a fila ficou retida por ";

// What a failed send becomes, one reason per rule.
inline constexpr char kMotivoSemConexao[] = "sem conexão com o servidor; nada foi enviado";
// Unlike kMotivoSemConexao, which states that nothing was sent, this leaves open whether the
// message went out. The difference matters to whoever decides about sending it again.
inline constexpr char kMotivoNenhumaResposta[] = "a requisição saiu, mas nenhuma resposta veio";
inline constexpr char kMotivoOutraLinha[] =
    "recusada no esquema de requisição da outra linha do servidor";
// Names two causes because this refusal alone does not tell them apart: the reader must not take
// it as proof that the number has no WhatsApp.
inline constexpr char kMotivoRecusada400[] =
    "recusada: o número não tem WhatsApp, ou a requisição é inválida";
inline constexpr char kMotivoChaveRecusada[] = "recusada: a chave não foi aceita";
inline constexpr char kMotivoProibida[] = "recusada: acesso proibido";
inline constexpr char kMotivoRotaInexistente[] = "recusada: a instância ou a rota não existe";
inline constexpr char kMotivoLeituraDesistida[] = "o servidor desistiu de ler a requisição";
inline constexpr char kMotivoMaisDevagar[] = "o servidor pede para ir mais devagar";
inline constexpr char kMotivoInstanciaDesconectada[] =
    "a instância não está conectada ao WhatsApp agora";
inline constexpr char kMotivoIndisponivel[] = "o servidor está indisponível";
// As with a missing answer, the message may already have gone out, so this wording must not
// promise that nothing was sent.
inline constexpr char kMotivoErroDoServidor[] = "erro no servidor: a mensagem pode ter saído";
inline constexpr char kMotivoRecusadaPeloServidor[] = "recusada pelo servidor";
inline constexpr char kMotivoSemId[] = "aceita sem um id de mensagem legível";
inline constexpr char kMotivoDocumentoIlegivel[] = "o documento não pode ser lido agora";
inline constexpr char kMotivoInesperado[] = "falha inesperada";
// What follows the rule's reason when the row goes on another way.
inline constexpr char kEnviadaDeNovoNaLinha[] = "; enviada de novo na hora no esquema da linha ";
// Says why a refused row is not given up at once: the rows after it show whether the fault is its
// own. If they go out, kRecusaSoDesteRegistro is the matching conclusion; if they are refused
// alike, the instance is the likelier cause.
inline constexpr char kAguardaOsSeguintes[] =
    "; fica na fila enquanto os registros seguintes mostram se a recusa é deste registro ou da "
    "instância";
inline constexpr char kRecusaSoDesteRegistro[] =
    "; outros registros saem e a consulta da própria instância passa: a recusa é só deste "
    "registro";
// Quotes the setting RetryForS and its value 0 literally, so a change of that key's name has to be
// made here too.
inline constexpr char kSemNovaTentativa[] = "; RetryForS=0: sem nova tentativa";
inline constexpr char kSemPosicaoNoDiario[] =
    "; nenhuma posição livre no diário de envio para guardar a nova tentativa";
// The number of seconds stands between this and the next text, which brings the unit. With 600: ";
// ainda falhando depois de 600 s de tentativas: abandonada". A value in milliseconds or minutes
// would read wrongly.
inline constexpr char kAindaFalhando[] = "; ainda falhando depois de ";
inline constexpr char kSegundosDeTentativas[] = " s de tentativas: abandonada";
// A row finished from the journal after a restart.
inline constexpr char kAceitaAntesDeParar[] =
    "aceita antes de o programa parar; marcada sem enviar de novo";
// The counterpart of kAceitaAntesDeParar: both close a row whose outcome was known before the
// stop, one as accepted and one as refused.
inline constexpr char kRecusadaAntesDeParar[] = "recusada antes de o programa parar";
inline constexpr char kConcluidaAposReinicio[] = "concluída depois de o programa reiniciar";
inline constexpr char kPastaIlegivel[] = "não é possível ler agora a pasta de ";
// The server's message store asked before a send whose answer never came is repeated.
inline constexpr char kConsultaEncontrada[] = "encontrada no servidor: não é enviada de novo";
// Tells of a send that got no answer but did arrive: the message was found in the server's store,
// so the row counts as sent without a second copy.
inline constexpr char kEncontradaAposEnvioSemResposta[] =
    "encontrada no servidor depois de um envio sem resposta";
// The server could answer and the message was absent, so repeating it makes no duplicate as far as
// the store shows. The next text is the uncertain case.
inline constexpr char kConsultaNaoEncontrada[] = "não está no servidor: enviando de novo";
// An empty store proves nothing about the earlier attempt. The row is sent again all the same, and
// the text says openly that the customer may get the message twice, since a loss is held to be
// worse.
inline constexpr char kConsultaSemResposta[] =
    "o servidor não guarda nenhuma mensagem para este número (um servidor 1.x sem banco de dados "
    "não guarda nenhuma), então não sabe dizer se a tentativa anterior saiu: enviando de novo "
    "(uma mensagem em dobro é melhor que uma perdida)";

// The server's API version: which request schema is spoken, and why.
inline constexpr char kLinhaPadrao[] =
    "o esquema da linha 1.x é usado ([Evolution] VersionAPI pode indicar a linha)";
inline constexpr char kGetSemJson[] = "a resposta do servidor a GET / não é JSON";
// Opens a quotation mark that kNemUmNemOutro closes, with the version between them. For 3.0.1 it
// reads: a versão do servidor "3.0.1" não é 1.x nem 2.x.
inline constexpr char kVersaoDoServidor[] = "a versão do servidor \"";
inline constexpr char kNemUmNemOutro[] = "\" não é 1.x nem 2.x";
inline constexpr char kGetRespondeu[] = "GET / respondeu ";
inline constexpr char kGetSemVersao[] = "a resposta do servidor a GET / não tem versão: ";
// Not being reached decides nothing about the version, so the question stays open and is put again
// before the next request.
inline constexpr char kServidorNaoAlcancado[] =
    "servidor não alcançado; a versão é perguntada de novo antes da próxima requisição: ";
inline constexpr char kPerguntadaDeNovo[] = "perguntada de novo: ";
// The reason goes between this and kFalaALinhaDaRecusa, which closes the parenthesis. Using one
// without the other leaves the bracket unbalanced.
inline constexpr char kGetNaoDecidiu[] = "; GET / não decidiu a linha (";
inline constexpr char kFalaALinhaDaRecusa[] = "), então é falada a linha da recusa";
// A send refused in the other line's request schema.
inline constexpr char kRecusaEsquema[] = "uma requisição no esquema da linha ";
// Second of four pieces, with a value after each. For a 1.x request lacking the member "text" that
// 2.x asks for, they read: uma requisição no esquema da linha 1.x foi recusada: o servidor exige
// "text", um membro da linha 2.x. The quotation mark opened here is closed by the next piece.
inline constexpr char kRecusaEsquemaExige[] = " foi recusada: o servidor exige \"";
inline constexpr char kRecusaEsquemaMembro[] = "\", um membro da linha ";
inline constexpr char kPareceFalar[] = "o servidor parece falar a linha ";
// From kPareceFalar to kOuApague the pieces form one sentence: the line the server seems to speak,
// the configured value, the line that value keeps, and the value to change to. No blank follows
// either "=", so the reader can copy the setting exactly as it is written in the file.
inline constexpr char kMasVersaoFixa[] = ", mas [Evolution] VersionAPI=";
inline constexpr char kMantemALinha[] = " mantém o esquema da linha ";
inline constexpr char kMudeVersao[] = ": mude para VersionAPI=";
inline constexpr char kOuApague[] = ", ou apague a linha para seguir o servidor";
// Opens a parenthesis for the version, which kContinuaLinha closes before naming the line.
// kRecusaFica can then end the sentence: asking again changed nothing, so the refusal stands.
inline constexpr char kPerguntadaVersao[] = "a linha do servidor foi perguntada de novo (versão ";
inline constexpr char kContinuaLinha[] = ") e continua ";
inline constexpr char kRecusaFica[] = ": a recusa fica";
inline constexpr char kRecusadaDeNovo[] =
    "recusada de novo depois de perguntar a linha do servidor: definitiva";
inline constexpr char kLinhaNaoPerguntada[] = "a linha do servidor não é perguntada aqui";

// The record of handled rows and its receipts.
inline constexpr char kRegistroAlheio[] =
    "o arquivo com o nome do registro das entregas é uma tabela de outro programa: ele fica "
    "como está, e o envio segue sem o registro das entregas nesta execução";
// Recording and sending are independent: a record that cannot be written delays only its own
// entries, and messages keep going out.
inline constexpr char kRegistrosAguardamGravacao[] =
    "os registros tratados aguardam para ser gravados; o envio continua";
inline constexpr char kRegistrosGravados[] = "os registros que aguardavam foram gravados";
// The word row stays in English because it is the event name printed in the log. Translating it
// would leave the reader searching for lines that do not exist; the same holds for kRegistroNoFim.
inline constexpr char kRegistroParado[] =
    "o registro das entregas não aceita linhas há muito tempo: as linhas mais antigas que "
    "aguardam ficam sem as suas posições no diário de envio (as linhas row deste log dizem o "
    "que houve com cada uma)";
inline constexpr char kRegistroNoFim[] =
    "o programa termina antes que o registro das entregas aceite estes registros; as linhas row "
    "deste log dizem o que houve com cada um";
// The number of days stands between this and the next text: with 90, "as linhas com mais de 90
// dias saem do registro das entregas".
inline constexpr char kLinhasComMaisDe[] = "as linhas com mais de ";
inline constexpr char kDiasSaem[] = " dias saem do registro das entregas";
inline constexpr char kSemConsultaDaInstancia[] = "nenhuma consulta de situação para a instância ";
inline constexpr char kConsultaFalhou[] = "a consulta de situação falhou";
// Promises another query, which kConsultaFalhou does not: choose it only where one really follows.
inline constexpr char kConsultaFalhouDeNovo[] =
    "a consulta de situação falhou; é feita de novo na próxima vez";
inline constexpr char kRegistroAceitaDeNovo[] = "o registro das entregas aceita alterações de novo";
inline constexpr char kConfirmacaoAguarda[] =
    "uma confirmação aguarda para ser gravada; o envio continua";
// The text speaks of "este tempo" without giving it, so the log line has to carry the duration
// itself.
inline constexpr char kSemConfirmacaoDeEntrega[] =
    "o servidor aceitou a mensagem e nenhuma confirmação de entrega chegou até este tempo depois "
    "do envio: não entregue";
// The exception to the rule above: where a server gives no receipts for any message, their absence
// says nothing about one message. The rows therefore stay "enviada", and the quoted situations
// must keep the wording shown in the record's window.
inline constexpr char kServidorSemConfirmacoes[] =
    "o servidor não dá confirmação de nenhuma mensagem (não guarda nenhuma): as suas mensagens "
    "ficam \"enviada\", nunca \"não entregue\" por esse motivo";
// The file's name goes between this and kDanificadoNaoGuardado, and the error after that one. The
// two belong together although other texts stand between them here.
inline constexpr char kCabecalhoDe[] = "o cabeçalho de ";
inline constexpr char kRegistroAssumido[] =
    "o registro das entregas do nome antigo passa ao nome novo, com todas as linhas";
inline constexpr char kDanificadoNaoGuardado[] =
    " está danificado e não pode ser guardado à parte: ";
inline constexpr char kRegistroNaoEraTabela[] =
    "o registro das entregas não era uma tabela: guardado à parte, um novo começa";
inline constexpr char kContagemCorrigida[] =
    "o cabeçalho contava linhas que o arquivo não tem (uma gravação interrompida): a contagem "
    "foi corrigida, todas as linhas inteiras mantidas";
// Takes a file's name before it and one of the descriptions further down after it, then
// kNaoEORegistro. For example: "X é sem cabeçalho de tabela, não o registro das entregas do
// programa: fica como está", where X is the file.
inline constexpr char kArquivoE[] = " é ";
inline constexpr char kNaoEORegistro[] =
    ", não o registro das entregas do programa: fica como está";
// Follows the file's name and precedes the field's, with kNaoEORegistroDoPrograma as the end of
// the sentence.
inline constexpr char kNaoTemOCampo[] = " não tem o campo ";
inline constexpr char kNaoEORegistroDoPrograma[] = ", não é o registro das entregas do programa";
// What a file of the record's name is, when it is not the record.
inline constexpr char kTabelaDe[] = "uma tabela de ";
// Completes kTabelaDe after the count: with 7, "uma tabela de 7 campos".
inline constexpr char kCampos[] = " campos";
inline constexpr char kTabelaSemOCampo[] = "uma tabela sem o campo ";
inline constexpr char kTabelaCujoCampo[] = "uma tabela cujo campo ";
// Completes kTabelaCujoCampo after the field's name: the field is present but not the one
// expected.
inline constexpr char kEOutro[] = " é outro";
inline constexpr char kMenorQueCabecalho[] = "menor que o cabeçalho de uma tabela";
inline constexpr char kSemCabecalho[] = "sem cabeçalho de tabela";
// Not the same as kMenorQueCabecalho: there the file is too short for a table header at all, here
// it is shorter than the header it has itself.
inline constexpr char kMenorQueSeuCabecalho[] = "menor que o seu próprio cabeçalho";
// A sent document kept for "Reenviar".
inline constexpr char kNaoPodeSerLido[] = "não pode ser lido";
// The original is deleted even though no copy could be kept, so afterwards no document is left for
// a resend.
inline constexpr char kEnviadoSemCopia[] =
    "enviado; nenhuma cópia pôde ser guardada para um reenvio, apagado assim mesmo";
inline constexpr char kEnviadoGuardadoOriginalApagado[] =
    "enviado; guardado para um reenvio, o original apagado";
inline constexpr char kEnviadoGuardado[] = "enviado; guardado para um reenvio";
// The number of days comes next, then kDiasParaReenvio: "guardado 30 dias para um reenvio".
inline constexpr char kGuardado[] = "guardado ";
inline constexpr char kDiasParaReenvio[] = " dias para um reenvio";

// "Reenviar": a row queued again.
inline constexpr char kReenfileirada[] =
    "colocada de novo na fila por Reenviar: a mesma mensagem, conferida por inteiro";
// The word "agora" leaves a later attempt open; kLigacaoAbandonada is the final form, when the
// link between original and copy is given up.
inline constexpr char kOriginalNaoMarcada[] =
    "a linha original no registro das entregas não pôde ser marcada agora";
inline constexpr char kLigacaoAbandonada[] =
    "o registro das entregas não aceitou a ligação do reenvio; abandonada";

// What became of a row's document (after `document=deleted`, `kept` or `missing`).
inline constexpr char kDocumentoEnviado[] = "enviado";
inline constexpr char kDocumentoEnvioFalhou[] = "o envio falhou";
inline constexpr char kDocumentoAusente[] = "nenhum arquivo no caminho";
// Stands for a document that is still there against the program's wish; the system's error follows
// the colon.
inline constexpr char kDocumentoNaoApagado[] = "não pode ser apagado: ";
inline constexpr char kFalhaDesconhecida[] = "falha desconhecida";

// Why the program ended (the `end` line's `why=`).
inline constexpr char kFimLacoDeEventos[] = "o laço de eventos da interface terminou";
inline constexpr char kFimConfiguracaoInutilizavel[] =
    "o arquivo de configuração não pode ser usado";
inline constexpr char kFimMensagemUnicaTratada[] =
    "envio de uma só mensagem: o seu registro foi tratado";
// Repeats the tray entry's caption without its trailing blank; the two should change together.
inline constexpr char kFimMenuFechar[] = "menu Fechar da bandeja";
inline constexpr char kFimJanelaFechada[] = "janela fechada; instância gravada";
// An empty key field does not erase the stored key, and the text says so, so that nobody takes the
// saved configuration for one without a key.
inline constexpr char kFimJanelaFechadaChaveMantida[] =
    "janela fechada; instância gravada, nenhuma chave informada: a chave gravada fica";
// Shared by the POSIX and the Windows code, which add the cause: "parado por SIGTERM" on one,
// "parado por Ctrl+Break" on the other.
inline constexpr char kFimPorSinal[] = "parado por ";
// Added after SIGHUP only, hence the blank in front: "parado por SIGHUP (a sessão terminou)".
inline constexpr char kFimSessaoTerminou[] = " (a sessão terminou)";
// The fallback for a signal without a name in nameOf; the number follows, as in "parado pelo sinal
// 10".
inline constexpr char kFimPorSinalNumero[] = "parado pelo sinal ";
inline constexpr char kFimConsoleFechado[] = "parado: a janela do console foi fechada";
inline constexpr char kFimSessaoWindows[] = "parado: a sessão do Windows está terminando";

// The configuration window's test sends and its boxes.
inline constexpr char kTesteSemNumero[] = "nenhum número em Contato: nada foi enviado";
// The request was answered, yet without the message's id the test cannot name what was sent.
inline constexpr char kTesteSemId[] = "a resposta não traz o id da mensagem";
inline constexpr char kTesteOutraLinha[] =
    "recusada no esquema da outra linha; enviada de novo no esquema da linha ";
inline constexpr char kFimInstanciaNaoVerificada[] =
    "a instância não pôde ser criada nem verificada";
inline constexpr char kAvisoReunido[] = "reunido, uma caixa de mensagem está aberta: ";
// Both notice texts keep in the log what a person did not see at once: the one above because
// another box was open, this one because the program is ending. The notice itself follows the
// colon.
inline constexpr char kAvisoNaoMostrado[] = "não mostrado, o programa termina: ";
// The QR page when pairing ends without a scan.
inline constexpr char kQrNaoRenovado[] = "o código não pôde ser renovado: ";
// Here the renewal stops because nobody scanned the code; kQrNaoRenovado is for a renewal that
// failed, and takes the error after it.
inline constexpr char kQrSemLeitura[] = "nenhuma leitura: o código não é mais renovado";

// The log's own file, when a line cannot be appended whole.
inline constexpr char kGravacaoIncompleta[] = "gravação incompleta (disco cheio?)";

}  // namespace app::texto
