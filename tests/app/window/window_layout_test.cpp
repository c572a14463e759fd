/*
 * Pins down how the main window looks and behaves right after it is built: its pages, texts,
 * fields, buttons, hidden confirmation bar and timer. Each test gets a new window from the
 * fixture, made with fixed settings and never shown, and reads its widgets through the window's
 * accessors. The expected sizes, colours and captions are exact, so a deliberate change of the
 * layout has to be made here too.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/window/main_window.h"
#include "app/window/tray.h"
#include "ui/te_bit_btn2.h"

namespace {

// The address points at the local machine, and the interval is an odd value on purpose useful to
// the timer test: finding 1234 there proves that it came from the settings.
app::Settings someSettings() {
    app::Settings settings;
    settings.evolutionApiUrl = "https://127.0.0.1:9";
    settings.globalApi = "0123456789abcdef0123456789abcdef";
    settings.chaveInstanciaPadrao = "abcdefghij0123456789kl";
    settings.intervalMs = 1234;
    return settings;
}

// Turns the UTF-8 bytes of a literal into a QString, for the texts with accents and emoji.
QString utf8(const char* text) { return QString::fromUtf8(text); }

class WindowLayout : public ::testing::Test {
protected:
    // Built anew for each test, so what one test does to the window cannot reach the next.
    app::TfrmEvolution window{someSettings(), {"/opt/vexto/vexto-whatsapp"}};
};

// The page order matters as well as the captions: the index of each page must lead to the widget
// its accessor returns.
TEST_F(WindowLayout, CaptionSizeAndPages) {
    EXPECT_EQ(window.windowTitle(), "Vexto - WhatsApp Evolution");
    EXPECT_EQ(window.size(), QSize(634, 523));
    QTabWidget* pages = window.pageControl();
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), utf8("Configuração da API"));
    EXPECT_EQ(pages->tabText(1), "Leitura do QR-Code");
    EXPECT_EQ(pages->tabText(2), "Aguarde");
    EXPECT_EQ(pages->widget(0), window.pageConfiguracao());
    EXPECT_EQ(pages->widget(1), window.pageQRCODE());
    EXPECT_EQ(pages->widget(2), window.tabAguarde());
    EXPECT_EQ(pages->currentIndex(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pages->isTabVisible(i)) << i;
}

TEST_F(WindowLayout, PagesCarryTheirTexts) {
    const struct {
        QWidget* page;
        const char* text;
    } cases[] = {
        {window.pageConfiguracao(), "Nome da instância"},
        {window.pageConfiguracao(), "Senha da instância"},
        {window.pageConfiguracao(), "Contato"},
        {window.pageConfiguracao(), "Texto de Envio:"},
        {window.pageQRCODE(), "Leia o QR-CODE abaixo em seu celular para conectar a API"},
        {window.pageQRCODE(),
         "Após conectar o QR-Code, confirme as informações na tela de configuração"},
        {window.tabAguarde(), "Aguarde. Enviando mensagens....."},
    };
    for (const auto& c : cases) {
        bool found = false;
        // Looks through all labels below the page, at any depth, for one whose text is exactly the
        // expected one.
        for (QLabel* label : c.page->findChildren<QLabel*>())
            found |= label->text() == utf8(c.text);
        EXPECT_TRUE(found) << c.text;
    }
    QGroupBox* group = window.pageConfiguracao()->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), utf8("Ações"));
    EXPECT_EQ(group->palette().color(QPalette::Window), QColor(192, 220, 192));
}

TEST_F(WindowLayout, FieldsStartAsExpected) {
    EXPECT_TRUE(window.edtNomeInstancia()->isReadOnly());
    EXPECT_TRUE(window.edtSenha()->isReadOnly());
    EXPECT_EQ(window.edtSenha()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window.edtContato()->isReadOnly());
    EXPECT_TRUE(window.edtContato()->text().isEmpty());
    // The editor itself separates lines with a bare line feed; memoText, checked below, is what
    // turns them into CR LF.
    const QStringList lines = window.mensagem()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], utf8("Esta é uma mensagem de teste, "));
    EXPECT_EQ(lines[1], utf8("se você recebeu🤞"));
    EXPECT_EQ(lines[2], utf8("é porque deu certo 😍."));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[7], "do WhatsApp");
    // What a send carries: the lines joined by CR LF.
    EXPECT_TRUE(window.memoText().startsWith(utf8("Esta é uma mensagem de teste, \r\nse você")));
    EXPECT_TRUE(window.memoText().endsWith(utf8("nativo \r\ndo WhatsApp")));
}

TEST_F(WindowLayout, FiveActionButtonsWithPictures) {
    const char* captions[] = {"1 - Criar instância", "2 - Obter qrCode", "3 - Status da instância",
                              "4 - Enviar mensagem de texto", "5 - Enviar anexo"};
    for (int i = 0; i < 5; ++i) {
        QPushButton* button = window.actionButton(i);
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(button->accessibleName(), captions[i]);
        // The visible caption is broken over lines to fit the button, so the breaks are turned
        // into spaces before comparing; the accessible name holds the caption unbroken.
        EXPECT_EQ(button->text().replace('\n', ' '), captions[i]);
        EXPECT_EQ(button->size(), QSize(166, 68)) << i;
        EXPECT_FALSE(button->icon().isNull()) << i;
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
    }
}

TEST_F(WindowLayout, ConfirmationBarIsHiddenUntilConfigurationMode) {
    // The window is never shown, so isVisible would be false for any child. isVisibleTo asks
    // whether the bar would appear if the window did.
    EXPECT_FALSE(window.tabConfirma()->isVisibleTo(&window));
    EXPECT_EQ(window.tabConfirma()->height(), 62);
    EXPECT_EQ(window.tabConfirma()->palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(window.btnConfirma()->kindPersonalizado(), ui::TKindPersonalizado::eConfirmar);
    EXPECT_EQ(window.btnCancelar()->kindPersonalizado(), ui::TKindPersonalizado::eCancelar);
    EXPECT_EQ(window.btnConfirma()->font().family(), "Tahoma");
}

TEST_F(WindowLayout, TimerRunsFromCreationWithTheConfiguredInterval) {
    // Active without the window being shown: building it is enough to start the timer.
    EXPECT_TRUE(window.TimerEnvioMensagem()->isActive());
    EXPECT_EQ(window.TimerEnvioMensagem()->interval(), 1234);
    EXPECT_FALSE(window.TrayIcon1()->isVisible());
}

}  // namespace
