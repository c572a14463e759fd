/*
 * Holds one constant row of appearance data for each preset kind and hands out rows by the kind's
 * numeric value. The lookup is a plain array index, so it is right only while row order and
 * enumeration order agree, which a compile-time check enforces. Callers get a reference into
 * static storage, and a null or empty field tells them to leave that property alone.
 */
#include "kinds.h"

namespace ui {
namespace {

using K = TKindPersonalizado;
constexpr auto kLeft = GlyphLayout::Left;
// A row with this does not touch the button's layout: a button set to Top stays Top under eSair,
// while eGravar puts it back to Left.
constexpr std::nullopt_t kKeep = std::nullopt;

// Rows in enumeration order: kindLook indexes by value.
constexpr std::array<KindLook, kKindCount> kLooks{{
    {K::eCustom, nullptr, nullptr, nullptr, kKeep, false},
    {K::eIncluir, "eIncluir2", "&Incluir", "Inclui um novo registro.", kLeft, false},
    {K::eAlterar, "eAlterar2", "&Alterar", "Altera o registro selecionado.", kLeft, false},
    {K::eCancelar, "eCancelar2", "Ca&ncelar", "Cancela a inclusão ou alterações.", kLeft, false},
    {K::eGravar, "eGravar2", "&Gravar", "Grava o registro atual.", kLeft, false},
    {K::eExcluir, "eExcluir2", "&Excluir", "Exclui o registro selecionado.", kLeft, false},
    {K::ePrimeiro, "ePrimeiro2", "P&rimeiro", "Posiciona no primeiro registro.", kLeft, false},
    {K::eAnterior, "eAnterior2", "Anteri&or", "Posiciona no registro anterior.", kLeft, false},
    {K::eProximo, "eProximo2", "&Próximo", "Posiciona no próximo registro.", kLeft, false},
    {K::eUltimo, "eUltimo2", "&Último", "Posiciona no último registro.", kLeft, false},
    {K::ePesquisar, "ePesquisar2", nullptr, nullptr, kLeft, false},
    {K::ePesquisar2, "ePesquisarN", nullptr, nullptr, kLeft, false},
    {K::eAtualizar, "eAtualizar2", "A&tualizar", "Atualiza a tabela.", kLeft, false},
    {K::eFechar, "eFechar2", "&Fechar", "Fecha o formulário atual.", kLeft, false},
    {K::eVoltar, "eVoltar2", "&Voltar", "Fecha o formulário atual.", kLeft, false},
    {K::eConfirmar, "eConfirma2", "&Confirmar", "Confirma a seleção.", kLeft, false},
    {K::eSair, "eSair2", "Sair", "Fecha o formulário atual.", kKeep, true},
    {K::eImprimir, "eImprimir2", "Im&primir", "Imprimir.", kLeft, false},
    {K::eVisualiza, "eVisualiza2", "&Visualizar", "Visualiza o relatório.", kLeft, false},
    {K::ePreview, "ePreview2", "&Visualizar", "Visualiza o relatório.", kLeft, false},
    {K::eGrafico, "eGrafico2", "&Grafico", "Visualiza o Grafico.", kLeft, false},
    {K::ePrintSetup, "eCONFIG_IMPRESSORA2", nullptr, "Seleciona a Impressora.", kLeft, false},
    {K::eCalculadora, "eCALCULADORA2", "&Calculadora", "Calculadora", kKeep, false},
    {K::eCalcFita, "eCALC_FITA2", "&Calculadora", "Calculadora", kKeep, false},
    {K::eCD, "eCD2", nullptr, nullptr, kKeep, false},
    {K::eNovo, "eNovo2", "&Novo", "Inclui um novo registro.", kKeep, false},
}};

constexpr bool rowsInEnumerationOrder() {
    for (int i = 0; i < kKindCount; ++i) {
        // A forgotten row is caught as well: the array's tail is then zero-filled, so index 25
        // would hold kind 0.
        if (static_cast<int>(kLooks[i].kind) != i) return false;
    }
    return true;
}
static_assert(rowsInEnumerationOrder(), "kind rows must follow the enumeration");

}  // namespace

const KindLook& kindLook(TKindPersonalizado kind) {
    const int index = static_cast<int>(kind);
    // Both ends are tested because the enumeration can carry any int, for instance from a stored
    // number: 26 or -1 gets row 0, whose kind field reads eCustom.
    return index >= 0 && index < kKindCount ? kLooks[index] : kLooks[0];
}

}  // namespace ui
