// How the kind and the button's own caption, hint and picture live together.
#include <gtest/gtest.h>

#include <functional>

#include "te_bit_btn2.h"
#include "ui_test_support.h"

namespace {

using ui::TKindPersonalizado;
using K = TKindPersonalizado;

// A new button has kind eCustom, and that kind is what makes all three stored flags true: with no
// preset to supply them, caption, hint and picture have to be kept by the form.
TEST(PresetButton, StartsAsAnUndressedCustomButtonOf92By46) {
    ui::TeBitBtn2 button;
    EXPECT_EQ(button.size(), QSize(92, 46));
    EXPECT_EQ(button.kindPersonalizado(), K::eCustom);
    EXPECT_TRUE(button.caption().isEmpty());
    EXPECT_TRUE(button.glyph().isNull());
    EXPECT_TRUE(button.about().isEmpty());
    EXPECT_TRUE(button.isCaptionStored() && button.isHintStored() && button.isGlyphStored());
    // Compared with >= because the font and style in use may ask for more room than the default 92
    // by 46.
    const QSize hint = button.sizeHint();
    EXPECT_GE(hint.width(), 92);
    EXPECT_GE(hint.height(), 46);
}

TEST(PresetButton, AboutIsPlainTextThatTouchesNothingElse) {
    ui::TeBitBtn2 button;
    button.setKindPersonalizado(K::eGravar);
    button.setAbout(QStringLiteral("Botão da casa"));
    EXPECT_EQ(button.about(), QStringLiteral("Botão da casa"));
    EXPECT_EQ(button.kindPersonalizado(), K::eGravar);
    // Reads the text back through the meta-object, so the property name "About" must keep this
    // exact spelling.
    EXPECT_EQ(button.property("About").toString(), QStringLiteral("Botão da casa"));
}

// Writing the user's own caption or hint makes the button eCustom again without undoing what
// the kind had put there; writing the picture does not change the kind.
struct OwnWrite {
    const char* name;
    std::function<void(ui::TeBitBtn2&)> write;
    QString caption;  // expected afterwards
    QString hint;
    // False only when the write replaces the picture itself; the pixels are compared, not the
    // picture's name.
    bool keepsKindPicture;
    // Also decides the stored flags expected afterwards: eCustom means all three are true, another
    // kind means all three are false.
    K kindAfter;
};
// GoogleTest finds this through the namespace of its argument, so it must stay beside OwnWrite;
// without it a failing case would not be printed by name.
void PrintTo(const OwnWrite& c, std::ostream* os) { *os << c.name; }

class OwnWrites : public ::testing::TestWithParam<OwnWrite> {};

// Each case starts from eConfirmar, performs one write and then checks everything the write could
// have disturbed, so a setter that changes more than its own value fails here.
TEST_P(OwnWrites, DecideTheKindAndWhatAFormWouldStore) {
    const OwnWrite& c = GetParam();
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    button.setKindPersonalizado(K::eConfirmar);
    // Taken after the kind is applied and before the write, as the reference for the comparison
    // below. The assertion stops the test if the kind supplied no picture, since there would be
    // nothing to compare.
    const QPixmap kindPicture = button.glyph();
    ASSERT_FALSE(kindPicture.isNull());
    EXPECT_FALSE(button.isCaptionStored() || button.isHintStored() || button.isGlyphStored());

    c.write(button);

    EXPECT_EQ(button.kindPersonalizado(), c.kindAfter);
    EXPECT_EQ(button.caption(), c.caption);
    EXPECT_EQ(button.hint(), c.hint);
    EXPECT_EQ(ui_test::samePixels(button.glyph(), kindPicture), c.keepsKindPicture);
    // The flags follow the kind and not the member that was written: after the Caption case the
    // hint and picture count as stored too, although both still come from eConfirmar.
    const bool stored = c.kindAfter == K::eCustom;
    EXPECT_EQ(button.isCaptionStored(), stored);
    EXPECT_EQ(button.isHintStored(), stored);
    EXPECT_EQ(button.isGlyphStored(), stored);
    // Nothing was re-applied: the kind's picture name is still the one last applied.
    EXPECT_EQ(button.pictureName(), QStringLiteral("eConfirma2"));
    EXPECT_EQ(button.font().pointSize(), 10);
}

const QString kKindCaption = QStringLiteral("&Confirmar");
const QString kKindHint = QStringLiteral("Confirma a seleção.");

// CaptionUnchanged writes back the text already there and still expects eCustom, so setCaption
// must not return early when the text is equal. CaptionThroughProperty expects the same outcome
// when the write goes through the meta-object.
INSTANTIATE_TEST_SUITE_P(
    AfterConfirm, OwnWrites,
    ::testing::Values(
        OwnWrite{"Caption", [](ui::TeBitBtn2& b) { b.setCaption(QStringLiteral("&Salvar")); },
                 QStringLiteral("&Salvar"), kKindHint, true, K::eCustom},
        OwnWrite{"CaptionUnchanged", [](ui::TeBitBtn2& b) { b.setCaption(b.caption()); },
                 kKindCaption, kKindHint, true, K::eCustom},
        OwnWrite{"Hint", [](ui::TeBitBtn2& b) { b.setHint(QStringLiteral("Salva tudo.")); },
                 kKindCaption, QStringLiteral("Salva tudo."), true, K::eCustom},
        OwnWrite{"CaptionThroughProperty",
                 [](ui::TeBitBtn2& b) { b.setProperty("Caption", QStringLiteral("OK")); },
                 QStringLiteral("OK"), kKindHint, true, K::eCustom},
        OwnWrite{"Glyph", [](ui::TeBitBtn2& b) { b.setGlyph(ui_test::solidPicture(Qt::cyan, 32)); },
                 kKindCaption, kKindHint, false, K::eConfirmar}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresetButton, CustomKindOnlyResetsTheCommonSettings) {
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    button.setKindPersonalizado(K::eSair);
    // These writes must follow the eSair call, because applying a kind resets spacing, margin and
    // modal result. Each value differs from what the reset gives (4 and 2 against -1, 1 against
    // 0), so a skipped reset shows up.
    button.setGlyphLayout(ui::GlyphLayout::Bottom);
    button.setSpacing(4);
    button.setMargin(2);
    button.setModalResult(1);
    const QPixmap picture = button.glyph();

    button.setKindPersonalizado(K::eCustom);

    EXPECT_EQ(button.kindPersonalizado(), K::eCustom);
    EXPECT_EQ(button.caption(), QStringLiteral("Sair"));
    EXPECT_EQ(button.hint(), QStringLiteral("Fecha o formulário atual."));
    EXPECT_TRUE(ui_test::samePixels(button.glyph(), picture));
    EXPECT_EQ(button.glyphLayout(), ui::GlyphLayout::Bottom);
    EXPECT_TRUE(button.isCancel()) << "the cancel flag is not a common setting";
    // Empty although the eSair picture is still shown: the name tells which picture the last
    // applied kind loaded, and eCustom loads none.
    EXPECT_TRUE(button.pictureName().isEmpty());
    EXPECT_EQ(button.spacing(), -1);
    EXPECT_EQ(button.margin(), -1);
    EXPECT_EQ(button.modalResult(), 0);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(PresetButton, KindWrittenThroughItsPropertyIsApplied) {
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    // setProperty returns true only for a declared property that accepts the value. With a
    // misspelt name Qt would create a dynamic property and return false, so the assertion also
    // guards the name.
    ASSERT_TRUE(button.setProperty("KindPersonalizado", QVariant::fromValue(K::eImprimir)));
    EXPECT_EQ(button.kindPersonalizado(), K::eImprimir);
    EXPECT_EQ(button.caption(), QStringLiteral("Im&primir"));
    EXPECT_EQ(button.property("KindPersonalizado").value<K>(), K::eImprimir);
}

}  // namespace
