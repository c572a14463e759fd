// Qt's own texts (the file dialog, the standard buttons) in Portuguese, from Qt's
// translation: the one the system's Qt keeps here, the one beside the program on Windows.
#include "app/window/qt_translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

TEST(QtTranslation, QtsOwnDialogsSpeakPortuguese) {
    const QString loaded = app::installQtTranslation(*QCoreApplication::instance());
    ASSERT_FALSE(loaded.isEmpty()) << "qtbase_pt_BR.qm (Debian's qt6-translations-l10n)";
    EXPECT_EQ(QFileInfo(loaded).fileName(), "qtbase_pt_BR.qm");
    const struct {
        const char* context;
        const char* english;
        const char* portuguese;
    } cases[] = {
        {"QFileDialog", "Look in:", "Procurar em:"},
        {"QFileDialog", "&Open", "&Abrir"},
        {"QPlatformTheme", "Cancel", "Cancelar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english),
                  QString::fromUtf8(c.portuguese))
            << c.context << " " << c.english;
    }
}

}  // namespace
