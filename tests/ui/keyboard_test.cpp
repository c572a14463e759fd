// Keys and dialogs: the cancel button answers Escape, a caption's mnemonic answers Alt+letter,
// a modal result ends the dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "te_bit_btn2.h"
#include "ui_test_support.h"

namespace {

using K = ui::TKindPersonalizado;

// A window with a text field that has the focus, so keys do not start at the button.
template <typename Window>
struct Form {
    // Must stay the first member: members are initialised in declaration order, and both children
    // below take the address of this window as their parent.
    Window window;
    // The window owns the field and the button through Qt parenting and deletes them with itself,
    // so there is no delete here.
    QLineEdit* field = new QLineEdit(&window);
    ui::TeBitBtn2* button = new ui::TeBitBtn2(&window);

    Form() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(button);
    }

    // The order matters: a widget has focus only while its window is active, so activation is
    // awaited before setFocus. Returns false when the window never becomes active; callers assert
    // on the result, because a key test without focus would prove nothing.
    bool showActive() {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) return false;
        field->setFocus();
        return field->hasFocus();
    }
};

struct EscapeCase {
    const char* name;
    K kind;
    // Optional change made after the kind is applied and before the window is shown. A nullptr
    // gives an empty function, which the test skips.
    std::function<void(ui::TeBitBtn2&)> then;
    int clicks;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeKey : public ::testing::TestWithParam<EscapeCase> {};

// The key goes to the text field, so a click can only come from the button answering Escape for
// the whole window, not from having the focus itself.
TEST_P(EscapeKey, PressesOnlyAnEnabledVisibleCancelButton) {
    const EscapeCase& c = GetParam();
    ui_test::CapturedMessages messages;
    Form<QWidget> form;
    form.button->setKindPersonalizado(c.kind);
    if (c.then) c.then(*form.button);
    ASSERT_TRUE(form.showActive());
    QSignalSpy clicked(form.button, &QPushButton::clicked);

    QTest::keyClick(form.field, Qt::Key_Escape);

    EXPECT_EQ(clicked.count(), c.clicks);
}

// SairThenOtherKindKeepsFlag expects one click because eFechar neither sets nor clears the cancel
// flag that eSair left on. SairHidden works although hide() runs before the window is shown: an
// explicitly hidden child stays hidden when its parent appears.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EscapeKey,
    ::testing::Values(
        EscapeCase{"Sair", K::eSair, nullptr, 1},
        EscapeCase{"Confirmar", K::eConfirmar, nullptr, 0},
        EscapeCase{"SairDisabled", K::eSair, [](ui::TeBitBtn2& b) { b.setEnabled(false); }, 0},
        EscapeCase{"SairHidden", K::eSair, [](ui::TeBitBtn2& b) { b.hide(); }, 0},
        EscapeCase{"SairFlagCleared", K::eSair, [](ui::TeBitBtn2& b) { b.setCancel(false); }, 0},
        EscapeCase{"SairThenOtherKindKeepsFlag", K::eSair,
                   [](ui::TeBitBtn2& b) { b.setKindPersonalizado(K::eFechar); }, 1},
        EscapeCase{"FlagSetByHand", K::eCustom, [](ui::TeBitBtn2& b) { b.setCancel(true); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A QDialog normally rejects on Escape. No rejection together with one click shows that the button
// took the key first; the dialog stays open because eSair leaves the modal result at 0.
TEST(EscapeKeyInDialog, PressesTheButtonBeforeTheDialogRejects) {
    ui_test::CapturedMessages messages;
    Form<QDialog> form;
    form.button->setKindPersonalizado(K::eSair);
    ASSERT_TRUE(form.showActive());
    QSignalSpy clicked(form.button, &QPushButton::clicked);
    QSignalSpy rejected(&form.window, &QDialog::rejected);

    QTest::keyClick(form.field, Qt::Key_Escape);

    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(form.window.isVisible());
}

TEST(Mnemonic, AltAndTheMarkedLetterPressTheButton) {
    ui_test::CapturedMessages messages;
    Form<QWidget> form;
    form.button->setKindPersonalizado(K::eCancelar);  // "Ca&ncelar"
    ASSERT_TRUE(form.showActive());
    QSignalSpy clicked(form.button, &QPushButton::clicked);

    // Alt+C is tried first because C opens the caption but is not its mnemonic. Should it press
    // the button as well, the final count would be 2.
    QTest::keyClick(form.field, Qt::Key_C, Qt::AltModifier);  // not the marked letter
    QTest::keyClick(form.field, Qt::Key_N, Qt::AltModifier);

    // A mnemonic presses the button visibly: the click comes a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }, 2000));
    // The wait above ends at the first click; this pause gives a second, unwanted click time to
    // arrive before the exact count is checked.
    QTest::qWait(300);
    EXPECT_EQ(clicked.count(), 1);
}

struct ModalCase {
    const char* name;
    int modalResult;
    bool stillOpen;
};
void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class ModalResult : public ::testing::TestWithParam<ModalCase> {};

// The dialog is opened with show() instead of exec(), so the test keeps control and can click the
// button itself. click() emits at once, so no waiting is needed before the checks.
TEST_P(ModalResult, AClickEndsTheDialogWithTheButtonsResult) {
    const ModalCase& c = GetParam();
    ui_test::CapturedMessages messages;
    Form<QDialog> form;
    // QDialog::Rejected is 0, the same as a fresh result, so -1 is used as a mark: if it is still
    // there after the click, nothing has finished the dialog.
    form.window.setResult(-1);
    form.button->setModalResult(c.modalResult);
    form.window.show();

    form.button->click();

    EXPECT_EQ(form.window.isVisible(), c.stillOpen);
    EXPECT_EQ(form.window.result(), c.stillOpen ? -1 : c.modalResult);
}

// 0 means no result and leaves the dialog open. The 7 shows that the value is passed on as it is,
// not reduced to accepted or rejected.
INSTANTIATE_TEST_SUITE_P(Results, ModalResult,
                         ::testing::Values(ModalCase{"None", 0, true},
                                           ModalCase{"Accepted", QDialog::Accepted, false},
                                           ModalCase{"Custom", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window is a plain QWidget, which has no result to set, so even a button with
// QDialog::Accepted must leave it open and still emit its click.
TEST(ModalResultOutsideDialogs, AClickIsJustAClick) {
    Form<QWidget> form;
    form.button->setModalResult(QDialog::Accepted);
    form.window.show();
    QSignalSpy clicked(form.button, &QPushButton::clicked);
    form.button->click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(form.window.isVisible());
}

}  // namespace
