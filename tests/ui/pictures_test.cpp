// The pictures the program carries: how the button finds them, what happens when one is
// missing or unreadable, and that the committed files are what our generator draws.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "button_pictures.h"
#include "icons.h"
#include "te_bit_btn2.h"
#include "ui_test_support.h"

// Resource initialisers generated for the library's pictures (global namespace).
int qInitResources_vexto_ui_pictures();
// Both declarations have to stay outside the anonymous namespace below: inside it they would name
// new functions with internal linkage that nothing defines.
int qCleanupResources_vexto_ui_pictures();

namespace {

using K = ui::TKindPersonalizado;

// QImage's == treats images of different formats as unequal, so pictures are brought to this one
// format before they are looked up in a list.
QImage asArgb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Qt resource paths are case-sensitive, so a plain path lookup would find only the first spelling;
// the others pass only if the loader maps them to the file's own name.
TEST(ButtonPictureNames, MatchWithoutRegardToLetterCase) {
    const QImage exact(QStringLiteral(":/vexto/buttons/eCONFIG_IMPRESSORA2.png"));
    ASSERT_FALSE(exact.isNull());
    for (const char* spelling : {"eCONFIG_IMPRESSORA2", "econfig_impressora2",
                                 "ECONFIG_IMPRESSORA2", "EConfig_Impressora2"}) {
        const ui::LoadedPicture loaded = ui::loadButtonPicture(QString::fromLatin1(spelling));
        ASSERT_TRUE(loaded.ok()) << spelling << ": " << loaded.error.toStdString();
        EXPECT_TRUE(ui_test::samePicture(loaded.picture.toImage(), exact)) << spelling;
    }
}

// The comparison the picture tests rely on: blind to the rounding of premultiplied alpha (the
// pixel of eCancelar2 that one processor gives back as 0x06802a2a and another as 0x067f2a2a),
// not to a wrong, shifted or missing picture.
TEST(PictureComparison, ForgivesOnlyThePremultiplyRounding) {
    QImage straight(2, 1, QImage::Format_ARGB32);
    // Under alpha 6, red 0x80 becomes 128*6/255, about 3.01, and red 0x7f about 2.99; both are
    // stored as 3, so the distance is 0.
    straight.setPixel(0, 0, 0x06802a2a);
    straight.setPixel(1, 0, 0xff102030);
    QImage roundedOtherWay = straight;
    roundedOtherWay.setPixel(0, 0, 0x067f2a2a);
    EXPECT_TRUE(ui_test::samePicture(straight, roundedOtherWay));
    EXPECT_TRUE(ui_test::samePicture(QPixmap::fromImage(straight).toImage(), roundedOtherWay));

    QImage oneOpaqueStepOff = straight;
    // Blue goes from 0x30 to 0x32 because samePicture lets a distance of 1 pass; at alpha 255 the
    // step of 2 survives premultiplying whole.
    oneOpaqueStepOff.setPixel(1, 0, 0xff102032);
    EXPECT_FALSE(ui_test::samePicture(straight, oneOpaqueStepOff));
    QImage otherAlpha = straight;
    // Alpha is compared like a colour channel: 9 against 6 is a distance of 3, enough to fail by
    // itself.
    otherAlpha.setPixel(0, 0, 0x09802a2a);
    EXPECT_FALSE(ui_test::samePicture(straight, otherAlpha));
    // A different size, here 2 by 2 against 2 by 1 and then a null image, gives INT_MAX before a
    // pixel is read.
    EXPECT_FALSE(ui_test::samePicture(straight, straight.scaled(2, 2)));
    EXPECT_FALSE(ui_test::samePicture(straight, QImage()));

    const QImage cancel(QStringLiteral(":/vexto/buttons/eCancelar2.png"));
    const QImage confirm(QStringLiteral(":/vexto/buttons/eConfirma2.png"));
    ASSERT_FALSE(cancel.isNull());
    ASSERT_FALSE(confirm.isNull());
    EXPECT_TRUE(ui_test::samePicture(QPixmap::fromImage(cancel).toImage(), cancel));
    EXPECT_FALSE(ui_test::samePicture(cancel, confirm));
    QImage shifted(cancel.size(), QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, and the two columns left of the drawn picture would
    // keep them.
    shifted.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the drawing is finished before the image
    // is compared.
    QPainter(&shifted).drawImage(QPoint(2, 0), cancel);
    EXPECT_FALSE(ui_test::samePicture(cancel, shifted));
}

// Near misses for a loader that matches too loosely: a prefix search would accept "eConfirma", and
// a name glued into a path could climb out of the folder with "../".
TEST(ButtonPictureNames, OnlyWholeNamesInTheButtonsFolderAreFound) {
    for (const char* name : {"", "eConfirma", "eConfirma2.png", "eConfirma22", "buttons/eConfirma2",
                             "../app/app_32", "create_instance", " eConfirma2"}) {
        const ui::LoadedPicture loaded = ui::loadButtonPicture(QString::fromLatin1(name));
        EXPECT_FALSE(loaded.ok()) << '"' << name << '"';
        EXPECT_TRUE(loaded.picture.isNull()) << '"' << name << '"';
    }
}

TEST(ButtonPictureNames, AnUnreadablePictureGivesTheReadersError) {
    const ui::LoadedPicture loaded = ui::loadButtonPicture(QStringLiteral("EQUEBRADO2"));
    EXPECT_FALSE(loaded.ok());
    EXPECT_FALSE(loaded.error.isEmpty());
    // The name must be found, whatever its case, and the file then fail to decode; "not found"
    // would mean that the reader was never reached.
    EXPECT_FALSE(loaded.error.contains(QStringLiteral("not found"))) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.picture.isNull());
}

// Takes the library's pictures out of the program for one test, as if they had never been
// compiled in, and puts them back afterwards.
struct PicturesRemoved {
    PicturesRemoved() { qCleanupResources_vexto_ui_pictures(); }
    // Done in the destructor so that leaving the scope early restores the pictures too; otherwise
    // later tests in the same process would miss them.
    ~PicturesRemoved() { qInitResources_vexto_ui_pictures(); }
};

TEST(MissingPicture, IsReportedAndTheButtonKeepsWhatItHadAndStaysUsable) {
    // Declared before the button, so the reporter is in place before the first load and outlasts
    // the button.
    ui_test::CapturedMessages messages;
    ui::TeBitBtn2 button;
    button.setKindPersonalizado(K::eIncluir);
    const QPixmap previous = button.glyph();
    // A real glyph is needed first: with a null one, the check that the button keeps its picture
    // would compare nothing with nothing.
    ASSERT_FALSE(previous.isNull());
    ASSERT_TRUE(messages.texts.isEmpty());
    {
        // Only the one change of kind runs without the pictures; they are back at the closing
        // brace, before the checks.
        PicturesRemoved removed;
        button.setKindPersonalizado(K::eConfirmar);
    }
    // Stops the test on an empty list, where front() would be undefined.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts.front(), QStringLiteral("Erro lendo imagem do botão:eConfirma2->\n"
                                                     "Resource eConfirma2 not found"));
    // Everything but the glyph has moved on to the new kind, so a failed load must not cut the
    // rest of the preset short.
    EXPECT_EQ(button.kindPersonalizado(), K::eConfirmar);
    EXPECT_EQ(button.caption(), QStringLiteral("&Confirmar"));
    EXPECT_EQ(button.hint(), QStringLiteral("Confirma a seleção."));
    EXPECT_EQ(button.font().pointSize(), 10);
    EXPECT_EQ(button.pictureName(), QStringLiteral("eConfirma2"));
    EXPECT_TRUE(ui_test::samePixels(button.glyph(), previous));

    QSignalSpy clicked(&button, &QPushButton::clicked);
    button.click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button.grab().isNull());

    // With the pictures back, the same kind loads cleanly.
    button.setKindPersonalizado(K::eConfirmar);
    EXPECT_EQ(messages.texts.size(), 1);
    // The kind was already eConfirmar, so a setter that returned early on an unchanged kind would
    // leave the old glyph and fail here.
    EXPECT_FALSE(ui_test::samePixels(button.glyph(), previous));
}

// Transparent corners or edges and an opaque body: each picture really has transparency.
void expectPictureWithTransparency(const QImage& image, QSize size, const QString& what) {
    EXPECT_EQ(image.size(), size) << what.toStdString();
    EXPECT_TRUE(image.hasAlphaChannel()) << what.toStdString();
    int transparent = 0, opaque = 0;
    const QImage argb = asArgb(image);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(argb.pixel(x, y));
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
    }
    EXPECT_GT(transparent, 0) << what.toStdString();
    // At 32 by 32 the bound is 1024/5 = 204 in whole numbers, so at least 205 pixels must be fully
    // opaque; partly transparent ones count on neither side.
    EXPECT_GT(opaque, size.width() * size.height() / 5) << what.toStdString();
}

TEST(ProgramPictures, EveryButtonPictureIs32By32WithTransparency) {
    QDirIterator files(QStringLiteral(":/vexto/buttons"), {QStringLiteral("*.png")}, QDir::Files);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("Quebrado"))) continue;  // the test's broken one
        expectPictureWithTransparency(QImage(path), QSize(32, 32), path);
        ++count;
    }
    // A fixed number, because a picture left out of the resources would otherwise go unnoticed by
    // the loop; it changes whenever a button picture is added or removed.
    EXPECT_EQ(count, 25);
}

TEST(ProgramPictures, ActionIconsAre32By32AndDistinct) {
    QList<QImage> seen;
    for (ui::Action action :
         {ui::Action::CreateInstance, ui::Action::QrCode, ui::Action::InstanceStatus,
          ui::Action::SendText, ui::Action::SendAttachment}) {
        const QIcon icon = ui::actionIcon(action);
        ASSERT_FALSE(icon.isNull()) << static_cast<int>(action);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        expectPictureWithTransparency(image, QSize(32, 32), QString::number(int(action)));
        // Looked up before it is added, or each icon would match itself.
        EXPECT_FALSE(seen.contains(asArgb(image))) << static_cast<int>(action);
        seen << asArgb(image);
    }
    // A value without an icon has to give a null icon, not another action's picture.
    EXPECT_TRUE(ui::actionIcon(static_cast<ui::Action>(5)).isNull());
}

TEST(ProgramPictures, ApplicationIconComesIn32And64) {
    const QIcon icon = ui::appIcon();
    ASSERT_FALSE(icon.isNull());
    for (int side : {32, 64}) {
        // QIcon scales a larger picture down on request, so pixmap() alone would not show that the
        // 32 size is missing.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
        expectPictureWithTransparency(icon.pixmap(QSize(side, side)).toImage(), QSize(side, side),
                                      QString::number(side));
    }
}

#ifdef VEXTO_ICON_GENERATOR
QStringList pngFilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order; sorted relative paths let the lists of two different folders
    // be compared directly.
    files.sort();
    return files;
}

TEST(ProgramPictures, CommittedFilesAreWhatTheGeneratorDraws) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    generator.start(QStringLiteral(VEXTO_ICON_GENERATOR), {out.path()});
    // Also false when the generator could not be started; the exit code below means something only
    // once it has finished.
    ASSERT_TRUE(generator.waitForFinished(30000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    const QString committed = QStringLiteral(VEXTO_ICON_FOLDER);
    const QStringList files = pngFilesUnder(out.path());
    // Comparing whole lists catches both a file the generator no longer draws and one that was
    // never committed.
    ASSERT_EQ(files, pngFilesUnder(committed)) << "regenerate with the `icons` target";
    for (const QString& file : files) {
        const QImage drawn(out.filePath(file));
        const QImage kept(committed + u'/' + file);
        ASSERT_EQ(drawn.size(), kept.size()) << file.toStdString();
        // Room for a different rasteriser's rounding, not for a different drawing.
        EXPECT_LE(ui_test::premultipliedDistance(drawn, kept), 8) << file.toStdString();
    }
}
#endif

}  // namespace
