// Every fixed text of the program against the table of what a person reads.
#include "texts/shown_texts.h"

#include <gtest/gtest.h>

#include <QString>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "api/ca_file.h"
#include "app/texts/delivery_texts.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "texts/english_words.h"

namespace {

namespace texto = app::texto;

// One text of the program beside the literal it must equal. The struct holds bare pointers and
// copies no characters, so whatever a row points at has to live as long as the static table in
// pinnedTexts, which a string built on the spot would not.
struct Pinned {
    // Only a label for failure messages. Nothing looks a row up by it, so it may repeat:
    // kRegistrosMostrados stands once for its singular and once for its plural.
    const char* name;
    // The program's own constant. The pinning test compares it, and the test for English words
    // scans it.
    const char* program;
    // The literal from shown_texts.h, read by the pinning test alone.
    const char* pinned;
};

// The table behind two tests: one holds each row's two texts equal, the other searches the
// program's side for English words. A row added here is therefore covered by both. Texts kept as
// arrays, kMensagemTeste and kFiltrosSituacao, do not fit a single pair of pointers and are
// handled apart in each of those tests.
const std::vector<Pinned>& pinnedTexts() {
    // Built at the first call and kept until the program ends. A text with two forms takes two
    // rows: kDicaHojeEnviadas.one is held against " enviada" and kDicaHojeEnviadas.many against "
    // enviadas", so a mistake in either form fails by itself.
    static const std::vector<Pinned> kTexts = {
        {"kTituloJanela", texto::kTituloJanela, shown::kTituloJanela},
        {"kAbaConfiguracao", texto::kAbaConfiguracao, shown::kAbaConfiguracao},
        {"kAbaQrCode", texto::kAbaQrCode, shown::kAbaQrCode},
        {"kAbaAguarde", texto::kAbaAguarde, shown::kAbaAguarde},
        {"kTituloQrCode", texto::kTituloQrCode, shown::kTituloQrCode},
        {"kRodapeQrCode", texto::kRodapeQrCode, shown::kRodapeQrCode},
        {"kAguardeEnviando", texto::kAguardeEnviando, shown::kAguardeEnviando},
        {"kNomeInstancia", texto::kNomeInstancia, shown::kNomeInstancia},
        {"kSenhaInstancia", texto::kSenhaInstancia, shown::kSenhaInstancia},
        {"kContato", texto::kContato, shown::kContato},
        {"kTextoEnvio", texto::kTextoEnvio, shown::kTextoEnvio},
        {"kGrupoAcoes", texto::kGrupoAcoes, shown::kGrupoAcoes},
        {"kBotaoCriarInstancia", texto::kBotaoCriarInstancia, shown::kBotaoCriarInstancia},
        {"kBotaoObterQrCode", texto::kBotaoObterQrCode, shown::kBotaoObterQrCode},
        {"kBotaoStatus", texto::kBotaoStatus, shown::kBotaoStatus},
        {"kBotaoEnviarTexto", texto::kBotaoEnviarTexto, shown::kBotaoEnviarTexto},
        {"kBotaoEnviarAnexo", texto::kBotaoEnviarAnexo, shown::kBotaoEnviarAnexo},
        {"kQrAindaSemCodigo", texto::kQrAindaSemCodigo, shown::kQrAindaSemCodigo},
        {"kQrEncerrado", texto::kQrEncerrado, shown::kQrEncerrado},
        {"kQrConectado", texto::kQrConectado, shown::kQrConectado},
        {"kQrJaConectada", texto::kQrJaConectada, shown::kQrJaConectada},
        {"kQrNumero", texto::kQrNumero, shown::kQrNumero},
        {"kQrPerfil", texto::kQrPerfil, shown::kQrPerfil},
        {"kQrConfirme", texto::kQrConfirme, shown::kQrConfirme},
        {"kEstadoOpen", texto::kEstadoOpen, shown::kEstadoOpen},
        {"kEstadoConnecting", texto::kEstadoConnecting, shown::kEstadoConnecting},
        {"kEstadoClose", texto::kEstadoClose, shown::kEstadoClose},
        {"kEnvioTextoOk", texto::kEnvioTextoOk, shown::kEnvioTextoOk},
        {"kEnvioAnexoOk", texto::kEnvioAnexoOk, shown::kEnvioAnexoOk},
        {"kEnvioId", texto::kEnvioId, shown::kEnvioId},
        {"kEnvioSemId", texto::kEnvioSemId, shown::kEnvioSemId},
        {"kMenuFechar", texto::kMenuFechar, shown::kMenuFechar},
        {"kDicaInstancia", texto::kDicaInstancia, shown::kDicaInstancia},
        {"kDicaConectada", texto::kDicaConectada, shown::kDicaConectada},
        {"kDicaNaoConectada", texto::kDicaNaoConectada, shown::kDicaNaoConectada},
        {"kDicaDesde", texto::kDicaDesde, shown::kDicaDesde},
        {"kDicaSemVerificacao", texto::kDicaSemVerificacao, shown::kDicaSemVerificacao},
        {"kDicaNaFila", texto::kDicaNaFila, shown::kDicaNaFila},
        {"kDicaUltima", texto::kDicaUltima, shown::kDicaUltima},
        {"kDicaNenhuma", texto::kDicaNenhuma, shown::kDicaNenhuma},
        {"kDicaRegistro", texto::kDicaRegistro, shown::kDicaRegistro},
        {"kDicaNovaTentativa", texto::kDicaNovaTentativa, shown::kDicaNovaTentativa},
        {"kDicaProxima", texto::kDicaProxima, shown::kDicaProxima},
        {"kDicaAguarda", texto::kDicaAguarda, shown::kDicaAguarda},
        {"kDicaDiarioSemGravar", texto::kDicaDiarioSemGravar, shown::kDicaDiarioSemGravar},
        {"kLogFalhou", texto::kLogFalhou, shown::kLogFalhou},
        {"kNaoConectado", texto::kNaoConectado, shown::kNaoConectado},
        {"kConecteQrCode", texto::kConecteQrCode, shown::kConecteQrCode},
        {"kErroDesconhecido", texto::kErroDesconhecido, shown::kErroDesconhecido},
        {"kArquivoConfiguracao", texto::kArquivoConfiguracao, shown::kArquivoConfiguracao},
        {"kConfiguracaoAusente", texto::kConfiguracaoAusente, shown::kConfiguracaoAusente},
        {"kConfiguracaoInvalida", texto::kConfiguracaoInvalida, shown::kConfiguracaoInvalida},
        {"kNoArquivo", texto::kNoArquivo, shown::kNoArquivo},
        {"kNaoInformada", texto::kNaoInformada, shown::kNaoInformada},
        {"kEsperado", texto::kEsperado, shown::kEsperado},
        {"kEsperadoInteiro", texto::kEsperadoInteiro, shown::kEsperadoInteiro},
        {"kAPartirDe", texto::kAPartirDe, shown::kAPartirDe},
        {"kDe", texto::kDe, shown::kDe},
        {"kA", texto::kA, shown::kA},
        {"kEsperadoEndereco", texto::kEsperadoEndereco, shown::kEsperadoEndereco},
        {"kEsperadoChaveGlobal", texto::kEsperadoChaveGlobal, shown::kEsperadoChaveGlobal},
        {"kEsperadoChaveInstancia", texto::kEsperadoChaveInstancia, shown::kEsperadoChaveInstancia},
        {"kEsperadoHttps", texto::kEsperadoHttps, shown::kEsperadoHttps},
        {"kEsperadoVersao", texto::kEsperadoVersao, shown::kEsperadoVersao},
        {"kEsperadoPaginaDeCodigo", texto::kEsperadoPaginaDeCodigo, shown::kEsperadoPaginaDeCodigo},
        {"kEsperadoTravas", texto::kEsperadoTravas, shown::kEsperadoTravas},
        {"kEsperadoSimNao", texto::kEsperadoSimNao, shown::kEsperadoSimNao},
        {"kArquivoNaoEncontrado", texto::kArquivoNaoEncontrado, shown::kArquivoNaoEncontrado},
        {"kArquivoIlegivel", texto::kArquivoIlegivel, shown::kArquivoIlegivel},
        {"kAvisoPermissao", texto::kAvisoPermissao, shown::kAvisoPermissao},
        {"kAvisoPermissaoWindows", texto::kAvisoPermissaoWindows, shown::kAvisoPermissaoWindows},
        {"kTituloChaveGlobal", texto::kTituloChaveGlobal, shown::kTituloChaveGlobal},
        {"kPerguntaChaveGlobal", texto::kPerguntaChaveGlobal, shown::kPerguntaChaveGlobal},
        {"kBotaoUsarChave", texto::kBotaoUsarChave, shown::kBotaoUsarChave},
        {"kBotaoCancelarChave", texto::kBotaoCancelarChave, shown::kBotaoCancelarChave},
        {"kChaveGlobalRecusada", texto::kChaveGlobalRecusada, shown::kChaveGlobalRecusada},
        {"kInstanciaNaoVerificada", texto::kInstanciaNaoVerificada, shown::kInstanciaNaoVerificada},
        {"kMotivoSenhaRecusada", texto::kMotivoSenhaRecusada, shown::kMotivoSenhaRecusada},
        {"kMotivoSemInstancia", texto::kMotivoSemInstancia, shown::kMotivoSemInstancia},
        {"kRecusaNumeroVazio", texto::kRecusaNumeroVazio, shown::kRecusaNumeroVazio},
        {"kRecusaSemNumero", texto::kRecusaSemNumero, shown::kRecusaSemNumero},
        {"kRecusaContatoSemAlgarismo", texto::kRecusaContatoSemAlgarismo,
         shown::kRecusaContatoSemAlgarismo},
        {"kArquivoSemCertificado", texto::kArquivoSemCertificado, shown::kArquivoSemCertificado},
        {"kFalhaDeConfiguracao", texto::kFalhaDeConfiguracao, shown::kFalhaDeConfiguracao},
        {"kNotaSemChaveGlobal", texto::kNotaSemChaveGlobal, shown::kNotaSemChaveGlobal},
        {"kNotaChaveGlobalRecusada", texto::kNotaChaveGlobalRecusada,
         shown::kNotaChaveGlobalRecusada},
        {"kNotaInstanciaNaoVerificada", texto::kNotaInstanciaNaoVerificada,
         shown::kNotaInstanciaNaoVerificada},
        {"kNotaEncerrando", texto::kNotaEncerrando, shown::kNotaEncerrando},
        {"kBotaoStatusEmDuasLinhas", texto::kBotaoStatusEmDuasLinhas,
         shown::kBotaoStatusEmDuasLinhas},
        {"kBotaoEnviarTextoEmDuasLinhas", texto::kBotaoEnviarTextoEmDuasLinhas,
         shown::kBotaoEnviarTextoEmDuasLinhas},
        {"kDicaHoje", texto::kDicaHoje, shown::kDicaHoje},
        {"kRegistrosMostrados", texto::kRegistrosMostrados.one, shown::kRegistrosMostrados},
        {"kRegistrosMostrados", texto::kRegistrosMostrados.many, shown::kRegistrosMostradosPlural},
        {"kDicaHojeEnviadas", texto::kDicaHojeEnviadas.one, shown::kDicaHojeEnviadas},
        {"kDicaHojeEnviadas", texto::kDicaHojeEnviadas.many, shown::kDicaHojeEnviadasPlural},
        {"kDicaHojeEntregues", texto::kDicaHojeEntregues.one, shown::kDicaHojeEntregues},
        {"kDicaHojeEntregues", texto::kDicaHojeEntregues.many, shown::kDicaHojeEntreguesPlural},
        {"kDicaHojeLidas", texto::kDicaHojeLidas.one, shown::kDicaHojeLidas},
        {"kDicaHojeLidas", texto::kDicaHojeLidas.many, shown::kDicaHojeLidasPlural},
        {"kDicaHojeRecusadas", texto::kDicaHojeRecusadas.one, shown::kDicaHojeRecusadas},
        {"kDicaHojeRecusadas", texto::kDicaHojeRecusadas.many, shown::kDicaHojeRecusadasPlural},
        {"kDicaNaoEntregues", texto::kDicaNaoEntregues.one, shown::kDicaNaoEntregues},
        {"kDicaNaoEntregues", texto::kDicaNaoEntregues.many, shown::kDicaNaoEntreguesPlural},
        {"kAvisoNaoEntregues", texto::kAvisoNaoEntregues.one, shown::kAvisoNaoEntregues},
        {"kAvisoNaoEntregues", texto::kAvisoNaoEntregues.many, shown::kAvisoNaoEntreguesPlural},
    };
    // The reference stays valid after the return because the vector is static; no caller copies
    // the table.
    return kTexts;
}

// Compares in three steps: the single texts from the table, then the lines of the test message,
// then the filter names in both forms. The comparisons of texts are EXPECTs, so one run reports
// each text that differs, while the two comparisons of sizes are ASSERTs and end the test.
TEST(ShownTexts, EveryTextIsTheOnePinned) {
    for (const Pinned& text : pinnedTexts()) {
        // The std::string on one side makes this a comparison of characters; two const char* would
        // be compared by address and differ even for equal texts. Blanks count as well: "Fechar"
        // would not pass for the pinned "Fechar ", which ends in a space.
        EXPECT_EQ(std::string(text.program), text.pinned) << text.name;
    }
    // Has to stop the test on a mismatch, because the loop below indexes both arrays up to the
    // pinned size. With eight pinned lines and seven in the program, index 7 would read past the
    // end of the program's array.
    ASSERT_EQ(std::size(texto::kMensagemTeste), std::size(shown::kMensagemTeste));
    // Lines are compared by position, so two lines swapped fail even though the words are all
    // there. The empty fourth line, at index 3, counts like any other.
    for (std::size_t line = 0; line < std::size(shown::kMensagemTeste); ++line) {
        EXPECT_EQ(std::string(texto::kMensagemTeste[line]), shown::kMensagemTeste[line])
            << "kMensagemTeste line " << line;
    }
    // The program keeps one array of Plural, the pinned side two parallel arrays of nine entries.
    // This size also bounds the index into kFiltrosSituacaoPlural, so an entry added to one pinned
    // array must be added to the other at the same position.
    ASSERT_EQ(std::size(texto::kFiltrosSituacao), std::size(shown::kFiltrosSituacao));
    for (std::size_t f = 0; f < std::size(shown::kFiltrosSituacao); ++f) {
        // At index 2 the pair is "Enviada" and "Enviadas"; at 0 and 1, "Todas" and "Na fila", both
        // forms are the same word and are still pinned twice.
        EXPECT_EQ(std::string(texto::kFiltrosSituacao[f].one), shown::kFiltrosSituacao[f]);
        EXPECT_EQ(std::string(texto::kFiltrosSituacao[f].many), shown::kFiltrosSituacaoPlural[f]);
    }
}

using shown::englishIn;

// Tests the search itself. If englishIn returned an empty string for every text, the two tests
// below would pass without having checked anything, so this one shows that it does find words.
TEST(ShownTexts, TheListFindsAnEnglishWordWhereThereIsOne) {
    // The answer is the first match in the order of the list, not of the text: "transport" comes
    // earlier in the sentence, but "error" stands before it in kPalavrasInglesas. Reordering that
    // list can change the results expected here.
    EXPECT_EQ(englishIn("transport error: Arquivo ilegível"), "error");
    // An entry may hold a space; the word boundaries then apply to the outer ends of the whole
    // phrase.
    EXPECT_EQ(englishIn("not connected: no row goes out"), "not connected");
    // Two listed words are present, and "dispatch" stands before "journal" in the list.
    EXPECT_EQ(englishIn("dispatch journal not read: a leitura falhou"), "dispatch");
    // A single English word after Portuguese text is enough, wherever it stands.
    EXPECT_EQ(englishIn("travado; left pending"), "pending");
    // Here "the" comes first in the text, yet it is the last entry of the list, so "journal" is
    // returned.
    EXPECT_EQ(englishIn("diário de envio: the journal"), "journal");
    // "exclusive" belongs to kPalavrasInglesasDoMotor, which englishIn does not read, so "queue"
    // is the word found.
    EXPECT_EQ(englishIn("os registros: queue in exclusive use"), "queue");
    // The opposite case: a fully Portuguese sentence gives an empty string, the value that the two
    // tests below expect for each text.
    EXPECT_EQ(englishIn("O registro 6 não tem número de telefone"), "");
}

// Every text the program shows or writes for a person, and the words the client gives a CA
// file that cannot serve, hold no word of the list.
TEST(ShownTexts, NoTextAPersonReadsHoldsAnEnglishWord) {
    // Pairs of label and text, held as owning strings so that a text made by a call, such as those
    // of caFileFaultText, is kept until the loop at the end. Everything is gathered first and then
    // checked in one place.
    std::vector<std::pair<std::string, std::string>> texts;
    // Takes the program's side of each row only; the pinned side needs no scan of its own, since
    // the test above requires it to be equal.
    for (const Pinned& text : pinnedTexts()) texts.emplace_back(text.name, text.program);
    // The lines are scanned one at a time, so a listed phrase such as "not connected" split over
    // two lines would count as two separate texts.
    for (const char* line : texto::kMensagemTeste) texts.emplace_back("kMensagemTeste", line);
    // Named by hand, since these constants come singly. Apart from kDicaHoje, which is also in the
    // pinned table, they have no row there, so this list is what brings them into the scan; a new
    // constant of this kind has to be added here.
    for (const char* text :
         {texto::kJanelaEntregas, texto::kMenuEntregas, texto::kBotaoEntregas, texto::kReenviada,
          texto::kSemRegistro, texto::kRegistroIlegivel, texto::kDicaHoje}) {
        // They all share the header's name as label; the failure message prints the text too,
        // which tells them apart.
        texts.emplace_back("delivery_texts.h", text);
    }
    // Column titles are taken by looping over the array, so a column added to it is scanned
    // without a change here.
    for (const auto& column : texto::kColunasEntregas)
        texts.emplace_back("kColunasEntregas", column);
    // Both forms go in, because which of them a person sees depends on the count. An English word
    // in the plural alone would be missed if only the singular were scanned.
    for (const texto::Plural& entry : texto::kFiltrosSituacao) {
        texts.emplace_back("kFiltrosSituacao", entry.one);
        texts.emplace_back("kFiltrosSituacao", entry.many);
    }
    // These sentences come from a function and not from a constant, so it is called once for each
    // fault listed. The list is written by hand: a fault added to the enum is scanned only after
    // it is named here as well.
    for (const evolution::CaFileFault fault :
         {evolution::CaFileFault::Missing, evolution::CaFileFault::Unreadable,
          evolution::CaFileFault::NoCertificate}) {
        // Words of the path that end up in the sentence are scanned with it, so the sample path
        // must hold no listed word itself. A name such as "file.pem" could make the test fail for
        // "file" although the program's wording was Portuguese.
        texts.emplace_back("caFileFaultText",
                           evolution::caFileFaultText(fault, "C:\\Programas\\ca.pem"));
    }
    // The references bind to the gathered pairs without copying them. A failing text does not stop
    // the loop, so one run lists each text that needs a change.
    for (const auto& [name, text] : texts) {
        // On a failure the value shown is the English word that was found, followed by the label
        // and the whole text.
        EXPECT_EQ(englishIn(text), "") << name << ": " << text;
    }
}

// The free text of the log's lines, which a support person reads: every fixed part of it.
TEST(ShownTexts, NoLogTextASupportPersonReadsHoldsAnEnglishWord) {
    // Label and text of each constant, entered by hand; a new log text is scanned only once it has
    // its line here. Unlike the texts in pinnedTexts, these are not compared with literals in this
    // test: rewording one in Portuguese passes, and only a word from kPalavrasInglesas fails. Each
    // fixed piece is scanned alone, so what a log line gains at run time, such as a number or a
    // server's answer, plays no part.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"kDiarioInutilizavel", texto::kDiarioInutilizavel},
        {"kDiarioNaoVerificado", texto::kDiarioNaoVerificado},
        {"kDiarioNaoLido", texto::kDiarioNaoLido},
        {"kDiarioNaoGravado", texto::kDiarioNaoGravado},
        {"kDiarioNaoGravadoNoDisco", texto::kDiarioNaoGravadoNoDisco},
        {"kDiarioFalha", texto::kDiarioFalha},
        {"kDiario", texto::kDiario},
        {"kDiarioAlheio", texto::kDiarioAlheio},
        {"kDiarioTruncado", texto::kDiarioTruncado},
        {"kDiarioPosicaoDanificada", texto::kDiarioPosicaoDanificada},
        {"kGuardadoAParteComo", texto::kGuardadoAParteComo},
        {"kFalhou", texto::kFalhou},
        {"kSomenteLeitura", texto::kSomenteLeitura},
        {"kSobraRegistro", texto::kSobraRegistro},
        {"kSobraEnviadoEMarcado", texto::kSobraEnviadoEMarcado},
        {"kSobraSemDocumento", texto::kSobraSemDocumento},
        {"kSobraDocumentoFica", texto::kSobraDocumentoFica},
        {"kSobraDocumentoApagado", texto::kSobraDocumentoApagado},
        {"kSobraDescartada", texto::kSobraDescartada},
        {"kRegistroTravado", texto::kRegistroTravado},
        {"kAguardaNovaTentativa", texto::kAguardaNovaTentativa},
        {"kFilaFicaComoEsta", texto::kFilaFicaComoEsta},
        {"kFilaIlegivel", texto::kFilaIlegivel},
        {"kDiarioNaoGravaEnvio", texto::kDiarioNaoGravaEnvio},
        {"kRetidaConfiraInstancia", texto::kRetidaConfiraInstancia},
        {"kRetidaConfiraChave", texto::kRetidaConfiraChave},
        {"kTodosFicamNaFila", texto::kTodosFicamNaFila},
        {"kRetencaoDurou", texto::kRetencaoDurou},
        {"kMotivoSemConexao", texto::kMotivoSemConexao},
        {"kMotivoNenhumaResposta", texto::kMotivoNenhumaResposta},
        {"kMotivoOutraLinha", texto::kMotivoOutraLinha},
        {"kMotivoRecusada400", texto::kMotivoRecusada400},
        {"kMotivoChaveRecusada", texto::kMotivoChaveRecusada},
        {"kMotivoProibida", texto::kMotivoProibida},
        {"kMotivoRotaInexistente", texto::kMotivoRotaInexistente},
        {"kMotivoLeituraDesistida", texto::kMotivoLeituraDesistida},
        {"kMotivoMaisDevagar", texto::kMotivoMaisDevagar},
        {"kMotivoInstanciaDesconectada", texto::kMotivoInstanciaDesconectada},
        {"kMotivoIndisponivel", texto::kMotivoIndisponivel},
        {"kMotivoErroDoServidor", texto::kMotivoErroDoServidor},
        {"kMotivoRecusadaPeloServidor", texto::kMotivoRecusadaPeloServidor},
        {"kMotivoSemId", texto::kMotivoSemId},
        {"kMotivoDocumentoIlegivel", texto::kMotivoDocumentoIlegivel},
        {"kMotivoInesperado", texto::kMotivoInesperado},
        {"kEnviadaDeNovoNaLinha", texto::kEnviadaDeNovoNaLinha},
        {"kAguardaOsSeguintes", texto::kAguardaOsSeguintes},
        {"kRecusaSoDesteRegistro", texto::kRecusaSoDesteRegistro},
        {"kSemNovaTentativa", texto::kSemNovaTentativa},
        {"kSemPosicaoNoDiario", texto::kSemPosicaoNoDiario},
        {"kAindaFalhando", texto::kAindaFalhando},
        {"kSegundosDeTentativas", texto::kSegundosDeTentativas},
        {"kAceitaAntesDeParar", texto::kAceitaAntesDeParar},
        {"kRecusadaAntesDeParar", texto::kRecusadaAntesDeParar},
        {"kConcluidaAposReinicio", texto::kConcluidaAposReinicio},
        {"kPastaIlegivel", texto::kPastaIlegivel},
        {"kConsultaEncontrada", texto::kConsultaEncontrada},
        {"kEncontradaAposEnvioSemResposta", texto::kEncontradaAposEnvioSemResposta},
        {"kConsultaNaoEncontrada", texto::kConsultaNaoEncontrada},
        {"kConsultaSemResposta", texto::kConsultaSemResposta},
        {"kLinhaPadrao", texto::kLinhaPadrao},
        {"kGetSemJson", texto::kGetSemJson},
        {"kVersaoDoServidor", texto::kVersaoDoServidor},
        {"kNemUmNemOutro", texto::kNemUmNemOutro},
        {"kGetRespondeu", texto::kGetRespondeu},
        {"kGetSemVersao", texto::kGetSemVersao},
        {"kServidorNaoAlcancado", texto::kServidorNaoAlcancado},
        {"kPerguntadaDeNovo", texto::kPerguntadaDeNovo},
        {"kGetNaoDecidiu", texto::kGetNaoDecidiu},
        {"kFalaALinhaDaRecusa", texto::kFalaALinhaDaRecusa},
        {"kRecusaEsquema", texto::kRecusaEsquema},
        {"kRecusaEsquemaExige", texto::kRecusaEsquemaExige},
        {"kRecusaEsquemaMembro", texto::kRecusaEsquemaMembro},
        {"kPareceFalar", texto::kPareceFalar},
        {"kMasVersaoFixa", texto::kMasVersaoFixa},
        {"kMantemALinha", texto::kMantemALinha},
        {"kMudeVersao", texto::kMudeVersao},
        {"kOuApague", texto::kOuApague},
        {"kPerguntadaVersao", texto::kPerguntadaVersao},
        {"kContinuaLinha", texto::kContinuaLinha},
        {"kRecusaFica", texto::kRecusaFica},
        {"kRecusadaDeNovo", texto::kRecusadaDeNovo},
        {"kLinhaNaoPerguntada", texto::kLinhaNaoPerguntada},
        {"kRegistroAlheio", texto::kRegistroAlheio},
        {"kRegistrosAguardamGravacao", texto::kRegistrosAguardamGravacao},
        {"kRegistrosGravados", texto::kRegistrosGravados},
        {"kRegistroParado", texto::kRegistroParado},
        {"kRegistroNoFim", texto::kRegistroNoFim},
        {"kLinhasComMaisDe", texto::kLinhasComMaisDe},
        {"kDiasSaem", texto::kDiasSaem},
        {"kSemConsultaDaInstancia", texto::kSemConsultaDaInstancia},
        {"kConsultaFalhou", texto::kConsultaFalhou},
        {"kConsultaFalhouDeNovo", texto::kConsultaFalhouDeNovo},
        {"kRegistroAceitaDeNovo", texto::kRegistroAceitaDeNovo},
        {"kConfirmacaoAguarda", texto::kConfirmacaoAguarda},
        {"kSemConfirmacaoDeEntrega", texto::kSemConfirmacaoDeEntrega},
        {"kServidorSemConfirmacoes", texto::kServidorSemConfirmacoes},
        {"kCabecalhoDe", texto::kCabecalhoDe},
        {"kRegistroAssumido", texto::kRegistroAssumido},
        {"kDanificadoNaoGuardado", texto::kDanificadoNaoGuardado},
        {"kRegistroNaoEraTabela", texto::kRegistroNaoEraTabela},
        {"kContagemCorrigida", texto::kContagemCorrigida},
        {"kArquivoE", texto::kArquivoE},
        {"kNaoEORegistro", texto::kNaoEORegistro},
        {"kNaoTemOCampo", texto::kNaoTemOCampo},
        {"kNaoEORegistroDoPrograma", texto::kNaoEORegistroDoPrograma},
        {"kTabelaDe", texto::kTabelaDe},
        {"kCampos", texto::kCampos},
        {"kTabelaSemOCampo", texto::kTabelaSemOCampo},
        {"kTabelaCujoCampo", texto::kTabelaCujoCampo},
        {"kEOutro", texto::kEOutro},
        {"kMenorQueCabecalho", texto::kMenorQueCabecalho},
        {"kSemCabecalho", texto::kSemCabecalho},
        {"kMenorQueSeuCabecalho", texto::kMenorQueSeuCabecalho},
        {"kNaoPodeSerLido", texto::kNaoPodeSerLido},
        {"kEnviadoSemCopia", texto::kEnviadoSemCopia},
        {"kEnviadoGuardadoOriginalApagado", texto::kEnviadoGuardadoOriginalApagado},
        {"kEnviadoGuardado", texto::kEnviadoGuardado},
        {"kGuardado", texto::kGuardado},
        {"kDiasParaReenvio", texto::kDiasParaReenvio},
        {"kReenfileirada", texto::kReenfileirada},
        {"kOriginalNaoMarcada", texto::kOriginalNaoMarcada},
        {"kLigacaoAbandonada", texto::kLigacaoAbandonada},
        {"kDocumentoEnviado", texto::kDocumentoEnviado},
        {"kDocumentoEnvioFalhou", texto::kDocumentoEnvioFalhou},
        {"kDocumentoAusente", texto::kDocumentoAusente},
        {"kDocumentoNaoApagado", texto::kDocumentoNaoApagado},
        {"kFalhaDesconhecida", texto::kFalhaDesconhecida},
        {"kFimLacoDeEventos", texto::kFimLacoDeEventos},
        {"kFimConfiguracaoInutilizavel", texto::kFimConfiguracaoInutilizavel},
        {"kFimMensagemUnicaTratada", texto::kFimMensagemUnicaTratada},
        {"kFimMenuFechar", texto::kFimMenuFechar},
        {"kFimJanelaFechada", texto::kFimJanelaFechada},
        {"kFimJanelaFechadaChaveMantida", texto::kFimJanelaFechadaChaveMantida},
        {"kFimPorSinal", texto::kFimPorSinal},
        {"kFimSessaoTerminou", texto::kFimSessaoTerminou},
        {"kFimPorSinalNumero", texto::kFimPorSinalNumero},
        {"kFimConsoleFechado", texto::kFimConsoleFechado},
        {"kFimSessaoWindows", texto::kFimSessaoWindows},
        {"kTesteSemNumero", texto::kTesteSemNumero},
        {"kTesteSemId", texto::kTesteSemId},
        {"kTesteOutraLinha", texto::kTesteOutraLinha},
        {"kFimInstanciaNaoVerificada", texto::kFimInstanciaNaoVerificada},
        {"kAvisoReunido", texto::kAvisoReunido},
        {"kAvisoNaoMostrado", texto::kAvisoNaoMostrado},
        {"kQrNaoRenovado", texto::kQrNaoRenovado},
        {"kQrSemLeitura", texto::kQrSemLeitura},
        {"kGravacaoIncompleta", texto::kGravacaoIncompleta},
    };
    // The same check as at the end of the previous test, over this test's own list; the two lists
    // share no constant.
    for (const auto& [name, text] : texts) {
        // The label is the constant's name, so the message leads straight to the constant to
        // change.
        EXPECT_EQ(englishIn(text), "") << name << ": " << text;
    }
}

}  // namespace
