// The question for the server's global key: masked, said in Portuguese, and only a text
// of the key's form can be used.
#include "app/window/global_key_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "texts/shown_texts.h"

namespace {

const QString kKey = QStringLiteral("0123456789abcdefABCDEF0123456789");

TEST(GlobalKeyDialog, TheFieldIsMaskedAndTheTextSaysTheKeyIsNotStored) {
    app::GlobalKeyDialog dialog;
    EXPECT_EQ(dialog.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(shown::kTituloChaveGlobal));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    const QString said = labels.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QLatin1String("GlobalAPI"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("não é gravada"))) << said.toStdString();
    EXPECT_EQ(dialog.useButton()->text(), QString::fromUtf8(shown::kBotaoUsarChave));
    EXPECT_EQ(dialog.cancelButton()->text(), QString::fromUtf8(shown::kBotaoCancelarChave));
}

TEST(GlobalKeyDialog, OnlyAKeyOfItsFormCanBeUsed) {
    const struct {
        QString typed;
        bool usable;
    } cases[] = {
        {"", false},  {kKey.left(31), false},    {kKey + "0", false}, {kKey.left(31) + "g", false},
        {kKey, true}, {"  " + kKey + " ", true},
    };
    app::GlobalKeyDialog dialog;
    for (const auto& c : cases) {
        dialog.keyField()->setText(c.typed);
        EXPECT_EQ(dialog.useButton()->isEnabled(), c.usable) << c.typed.toStdString();
        EXPECT_EQ(dialog.key(), c.usable ? kKey : QString()) << c.typed.toStdString();
    }
}

// Answers the question that is about to open, as a person would.
void answerNextQuestion(const QString& typed, bool use) {
    QTimer::singleShot(0, [typed, use] {
        auto* dialog = dynamic_cast<app::GlobalKeyDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->keyField()->setText(typed);
        (use ? dialog->useButton() : dialog->cancelButton())->click();
    });
}

TEST(GlobalKeyDialog, AskingGivesTheKeyOrNothingWhenCancelled) {
    answerNextQuestion(kKey, true);
    EXPECT_EQ(app::askGlobalKey(nullptr), kKey);
    answerNextQuestion(kKey, false);
    EXPECT_EQ(app::askGlobalKey(nullptr), QString());
}

}  // namespace
