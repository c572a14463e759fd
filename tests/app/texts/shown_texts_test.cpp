// Every fixed text of the program against the table of what a person reads.
#include "texts/shown_texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "api/ca_file.h"
#include "app/texts/delivery_texts.h"
#include "app/texts/messages.h"

namespace {

namespace texto = app::texto;

struct Pinned {
    const char* name;
    const char* program;
    const char* pinned;
};

const std::vector<Pinned>& pinnedTexts() {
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
    return kTexts;
}

TEST(ShownTexts, EveryTextIsTheOnePinned) {
    for (const Pinned& text : pinnedTexts()) {
        EXPECT_EQ(std::string(text.program), text.pinned) << text.name;
    }
    ASSERT_EQ(std::size(texto::kMensagemTeste), std::size(shown::kMensagemTeste));
    for (std::size_t line = 0; line < std::size(shown::kMensagemTeste); ++line) {
        EXPECT_EQ(std::string(texto::kMensagemTeste[line]), shown::kMensagemTeste[line])
            << "kMensagemTeste line " << line;
    }
    ASSERT_EQ(std::size(texto::kFiltrosSituacao), std::size(shown::kFiltrosSituacao));
    for (std::size_t f = 0; f < std::size(shown::kFiltrosSituacao); ++f) {
        EXPECT_EQ(std::string(texto::kFiltrosSituacao[f].one), shown::kFiltrosSituacao[f]);
        EXPECT_EQ(std::string(texto::kFiltrosSituacao[f].many), shown::kFiltrosSituacaoPlural[f]);
    }
}

// The English words of the short list, as whole words, in `text`; empty when none.
std::string englishIn(const std::string& text) {
    const QString shown = QString::fromUtf8(text);
    for (const char* word : shown::kPalavrasInglesas) {
        const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(QLatin1String(word)),
                                       QRegularExpression::CaseInsensitiveOption);
        if (whole.match(shown).hasMatch()) return word;
    }
    return {};
}

TEST(ShownTexts, TheListFindsAnEnglishWordWhereThereIsOne) {
    EXPECT_EQ(englishIn("transport error: Arquivo ilegível"), "error");
    EXPECT_EQ(englishIn("not connected: no row goes out"), "not connected");
    EXPECT_EQ(englishIn("O registro 6 não tem número de telefone"), "");
}

// Every text the program shows or writes for a person, and the words the client gives a CA
// file that cannot serve, hold no word of the list.
TEST(ShownTexts, NoTextAPersonReadsHoldsAnEnglishWord) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Pinned& text : pinnedTexts()) texts.emplace_back(text.name, text.program);
    for (const char* line : texto::kMensagemTeste) texts.emplace_back("kMensagemTeste", line);
    for (const char* text :
         {texto::kJanelaEntregas, texto::kMenuEntregas, texto::kBotaoEntregas, texto::kReenviada,
          texto::kSemRegistro, texto::kRegistroIlegivel, texto::kDicaHoje}) {
        texts.emplace_back("delivery_texts.h", text);
    }
    for (const auto& column : texto::kColunasEntregas)
        texts.emplace_back("kColunasEntregas", column);
    for (const texto::Plural& entry : texto::kFiltrosSituacao) {
        texts.emplace_back("kFiltrosSituacao", entry.one);
        texts.emplace_back("kFiltrosSituacao", entry.many);
    }
    for (const evolution::CaFileFault fault :
         {evolution::CaFileFault::Missing, evolution::CaFileFault::Unreadable,
          evolution::CaFileFault::NoCertificate}) {
        texts.emplace_back("caFileFaultText",
                           evolution::caFileFaultText(fault, "C:\\Programas\\ca.pem"));
    }
    for (const auto& [name, text] : texts) {
        EXPECT_EQ(englishIn(text), "") << name << ": " << text;
    }
}

}  // namespace
