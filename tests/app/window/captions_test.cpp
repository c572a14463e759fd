// Every caption of the window fits its button, in the font the button draws with:
// a caption that runs into the button's edge is cut on a desk whose font is wider.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/window/main_window.h"
#include "ui/te_bit_btn2.h"

namespace {

// The width the button's style needs for its icon and its longest caption line.
int neededWidth(const QPushButton& button) {
    const QFontMetrics metrics(button.font());
    int widest = 0;
    for (const QString& line : button.text().split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(QString(line).remove('&')));
    }
    int content = widest;
    if (!button.icon().isNull()) content += button.iconSize().width() + 4;  // Qt's own gap
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return button.style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, QSize(content, metrics.height()),
                           &button)
        .width();
}

TEST(Captions, EveryCaptionFitsItsButton) {
    app::Settings settings;
    settings.evolutionApiUrl = "https://127.0.0.1:9";
    app::TfrmEvolution window(settings, {"/opt/vexto/vexto-whatsapp"});
    std::vector<const QPushButton*> buttons;
    for (int i = 0; i < 5; ++i) buttons.push_back(window.actionButton(i));
    buttons.push_back(window.btnConfirma());
    buttons.push_back(window.btnCancelar());
    for (const QPushButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(neededWidth(*button), button->width());
        const int lines = static_cast<int>(button->text().count('\n')) + 1;
        EXPECT_LE(QFontMetrics(button->font()).lineSpacing() * lines, button->height());
    }
}

TEST(Captions, TheMeasureSeesACaptionTooLong) {
    // The same measure on a caption known to be too long for the button's width.
    QPushButton button(QStringLiteral("3 - Status da instancia, uma legenda longa demais"));
    button.resize(166, 68);
    EXPECT_GT(neededWidth(button), button.width());
}

}  // namespace
