// Every preset kind, applied over a button that already carries other settings: what the kind
// gives must replace them, what it does not give must stay.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMetaEnum>
#include <optional>

#include "te_bit_btn2.h"
#include "ui_test_support.h"

namespace {

using ui::GlyphLayout;
using ui::TKindPersonalizado;
using K = TKindPersonalizado;

// One row of expectations. A nullptr text or an empty layout stands for "the kind gives nothing
// here", and the test then expects the value from Before.
struct KindCase {
    K kind;
    const char* name;     // the enumerator's spelling
    const char* picture;  // nullptr: no picture loaded
    const char* caption;  // nullptr: untouched
    const char* hint;     // nullptr: untouched
    QChar mnemonic;       // null: the caption has none
    std::optional<GlyphLayout> layout;
    // Compared with a button whose flag was never set beforehand, so true means that the kind
    // itself turned it on; eSair is the only row that does.
    bool cancel;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// Short forms that keep the table readable: L is the layout the kind sets, while keep becomes an
// empty optional and means that the button's own layout survives.
constexpr auto L = GlyphLayout::Left;
constexpr std::nullopt_t keep = std::nullopt;

// Rows must stand in the order of the enumerators' values, since KindEnumeration uses the value as
// index. Picture names cannot be derived from the kind's name: eConfirmar loads eConfirma2, and
// ePesquisar loads "ePesquisar2", which is also the name of another kind whose own picture is
// ePesquisarN.
const KindCase kKinds[] = {
    {K::eCustom, "eCustom", nullptr, nullptr, nullptr, {}, keep, false},
    {K::eIncluir, "eIncluir", "eIncluir2", "&Incluir", "Inclui um novo registro.", u'I', L, false},
    {K::eAlterar, "eAlterar", "eAlterar2", "&Alterar", "Altera o registro selecionado.", u'A', L,
     false},
    {K::eCancelar, "eCancelar", "eCancelar2", "Ca&ncelar", "Cancela a inclusão ou alterações.",
     u'N', L, false},
    {K::eGravar, "eGravar", "eGravar2", "&Gravar", "Grava o registro atual.", u'G', L, false},
    {K::eExcluir, "eExcluir", "eExcluir2", "&Excluir", "Exclui o registro selecionado.", u'E', L,
     false},
    {K::ePrimeiro, "ePrimeiro", "ePrimeiro2", "P&rimeiro", "Posiciona no primeiro registro.", u'R',
     L, false},
    {K::eAnterior, "eAnterior", "eAnterior2", "Anteri&or", "Posiciona no registro anterior.", u'O',
     L, false},
    {K::eProximo, "eProximo", "eProximo2", "&Próximo", "Posiciona no próximo registro.", u'P', L,
     false},
    {K::eUltimo, "eUltimo", "eUltimo2", "&Último", "Posiciona no último registro.", u'Ú', L, false},
    {K::ePesquisar, "ePesquisar", "ePesquisar2", nullptr, nullptr, {}, L, false},
    {K::ePesquisar2, "ePesquisar2", "ePesquisarN", nullptr, nullptr, {}, L, false},
    {K::eAtualizar, "eAtualizar", "eAtualizar2", "A&tualizar", "Atualiza a tabela.", u'T', L,
     false},
    {K::eFechar, "eFechar", "eFechar2", "&Fechar", "Fecha o formulário atual.", u'F', L, false},
    {K::eVoltar, "eVoltar", "eVoltar2", "&Voltar", "Fecha o formulário atual.", u'V', L, false},
    {K::eConfirmar, "eConfirmar", "eConfirma2", "&Confirmar", "Confirma a seleção.", u'C', L,
     false},
    {K::eSair, "eSair", "eSair2", "Sair", "Fecha o formulário atual.", {}, keep, true},
    {K::eImprimir, "eImprimir", "eImprimir2", "Im&primir", "Imprimir.", u'P', L, false},
    {K::eVisualiza, "eVisualiza", "eVisualiza2", "&Visualizar", "Visualiza o relatório.", u'V', L,
     false},
    {K::ePreview, "ePreview", "ePreview2", "&Visualizar", "Visualiza o relatório.", u'V', L, false},
    {K::eGrafico, "eGrafico", "eGrafico2", "&Grafico", "Visualiza o Grafico.", u'G', L, false},
    {K::ePrintSetup,
     "ePrintSetup",
     "eCONFIG_IMPRESSORA2",
     nullptr,
     "Seleciona a Impressora.",
     {},
     L,
     false},
    {K::eCalculadora, "eCalculadora", "eCALCULADORA2", "&Calculadora", "Calculadora", u'C', keep,
     false},
    {K::eCalcFita, "eCalcFita", "eCALC_FITA2", "&Calculadora", "Calculadora", u'C', keep, false},
    {K::eCD, "eCD", "eCD2", nullptr, nullptr, {}, keep, false},
    {K::eNovo, "eNovo", "eNovo2", "&Novo", "Inclui um novo registro.", u'N', keep, false},
};

// The state the button is in before a kind is applied: unlike anything a kind sets.
struct Before {
    QString caption = QStringLiteral("Ant&es");
    // Has to be the capital form of the letter after the & in the caption above; change both
    // together.
    QChar mnemonic = u'E';
    QString hint = QStringLiteral("dica anterior");
    // No row of the table sets Top, so finding it afterwards proves that the kind left the layout
    // alone.
    GlyphLayout layout = GlyphLayout::Top;
    QPixmap glyph = ui_test::solidPicture(Qt::magenta);
    QString family = QStringLiteral("Courier");
};

// Gives every setting a value that a kind would not: spacing 7 and margin 3 against -1, modal
// result 5 against 0, 15 points against 10. Must run before the kind is applied, as setting the
// caption or hint afterwards would turn the kind back to eCustom.
void dressBefore(ui::TeBitBtn2& button, const Before& before) {
    button.setCaption(before.caption);
    button.setHint(before.hint);
    button.setGlyph(before.glyph);
    button.setGlyphLayout(before.layout);
    button.setSpacing(7);
    button.setMargin(3);
    button.setModalResult(5);
    QFont font(before.family);
    font.setPointSize(15);
    button.setFont(font);
}

// Only nullptr selects the fallback; an empty string would be an expectation of its own. The texts
// are decoded as UTF-8 because captions such as "&Próximo" hold accented letters.
QString text(const char* utf8, const QString& otherwise) {
    return utf8 ? QString::fromUtf8(utf8) : otherwise;
}

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, ApplyingTheKindSetsItsLookAndTheCommonSettings) {
    const KindCase& c = GetParam();
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    const Before before;
    dressBefore(button, before);

    button.setKindPersonalizado(c.kind);

    EXPECT_EQ(button.kindPersonalizado(), c.kind);
    // For eSair this expects "Sair"; for eCD, which has no caption in the table, it expects
    // "Ant&es" to be still there.
    EXPECT_EQ(button.caption(), text(c.caption, before.caption));
    EXPECT_EQ(button.hint(), text(c.hint, before.hint));
    // eNovo has no layout of its own, so Top from Before is expected; eGravar expects Left.
    EXPECT_EQ(button.glyphLayout(), c.layout.value_or(before.layout));
    EXPECT_EQ(button.isCancel(), c.cancel);
    EXPECT_EQ(button.pictureName(), text(c.picture, QString()));
    // Common settings, whatever the kind.
    EXPECT_EQ(button.spacing(), -1);
    EXPECT_EQ(button.margin(), -1);
    EXPECT_EQ(button.modalResult(), 0);
    EXPECT_EQ(button.font().pointSize(), 10);
    EXPECT_EQ(button.font().family(), before.family) << "only the size is the kind's";

    // The mnemonic belongs to whichever caption is in place. ePesquisar brings no caption, so E
    // from "Ant&es" is expected; eSair brings one without a mark, so its null letter leads to an
    // empty key sequence.
    const QChar mnemonic = c.caption ? c.mnemonic : before.mnemonic;
    // The cast works because Qt::Key values for these letters equal the Unicode values of their
    // capitals, Ú included. A lower-case letter in the table would not match.
    const QKeySequence expectedMnemonic =
        mnemonic.isNull() ? QKeySequence()
                          : QKeySequence(QKeyCombination(Qt::ALT, Qt::Key(mnemonic.unicode())));
    EXPECT_EQ(QKeySequence::mnemonic(button.caption()), expectedMnemonic);

    // The expected image is read straight from the resource path, apart from the button, so a kind
    // that loads another kind's picture is caught. The assertion on the resource separates a
    // missing file from a wrong picture.
    if (c.picture) {
        const QImage picture = button.glyph().toImage();
        EXPECT_EQ(picture.size(), QSize(32, 32));
        EXPECT_TRUE(picture.hasAlphaChannel());
        const QImage resource(QStringLiteral(":/vexto/buttons/%1.png").arg(c.picture));
        ASSERT_FALSE(resource.isNull());
        EXPECT_TRUE(ui_test::samePicture(picture, resource))
            << "largest difference " << ui_test::premultipliedDistance(picture, resource);
        EXPECT_EQ(button.iconSize(), QSize(32, 32));
    } else {
        // Reached only by eCustom, the one row without a picture: the magenta one from Before must
        // remain.
        EXPECT_TRUE(ui_test::samePixels(button.glyph(), before.glyph));
    }
    // Checked last so that a message captured at any step above fails the case, and the texts are
    // printed with it.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllKinds, KindTable, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Ties three things together by position: the enumerator's value, its name in the meta-object and
// its row in kKinds. A new kind needs its row at the matching place and a larger kKindCount.
TEST(KindEnumeration, NamesAndValuesFollowTheStoredOrder) {
    const QMetaEnum meta = QMetaEnum::fromType<TKindPersonalizado>();
    ASSERT_EQ(meta.keyCount(), ui::kKindCount);
    // Asserted rather than expected because the loop below indexes kKinds up to kKindCount - 1 and
    // would run past the end of a shorter table.
    ASSERT_EQ(std::size(kKinds), static_cast<std::size_t>(ui::kKindCount));
    for (int value = 0; value < ui::kKindCount; ++value) {
        EXPECT_EQ(static_cast<int>(kKinds[value].kind), value);
        EXPECT_STREQ(meta.valueToKey(value), kKinds[value].name);
    }
}

TEST(KindEnumeration, AValueOutsideTheEnumerationActsAsCustom) {
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    button.setKindPersonalizado(K::eConfirmar);
    // Values run from 0 to kKindCount - 1, so with the 26 rows above this is 26, the first one
    // outside. Starting from eConfirmar matters: on a new button eCustom would already be there
    // and the check would pass without any work.
    button.setKindPersonalizado(static_cast<K>(ui::kKindCount));
    EXPECT_EQ(button.kindPersonalizado(), K::eCustom);
    // As with a direct eCustom, the caption of the earlier kind stays while the picture name is
    // cleared.
    EXPECT_EQ(button.caption(), QStringLiteral("&Confirmar"));
    EXPECT_TRUE(button.pictureName().isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty());
}

}  // namespace
