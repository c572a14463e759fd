#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "application.h"
#include "global_key_dialog.h"
#include "guard.h"
#include "tray.h"
#include "ui/icons.h"
#include "ui/te_bit_btn2.h"

namespace app {
namespace {

const QColor kMoneyGreen(192, 220, 192);
const QColor kGreen(0, 128, 0);
constexpr int kClientWidth = 634;
constexpr int kClientHeight = 523;
constexpr int kBarHeight = 62;
constexpr QSize kActionSize(166, 68);

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

void paintMoneyGreen(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kMoneyGreen);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFont labelFont() {
    QFont font(QStringLiteral("Nunito"), 9);
    font.setBold(true);
    return font;
}

// The set-up page keeps its background panel under everything and the
// confirmation bar on its bottom edge whatever the window's size.
class SetupPage : public QWidget {
public:
    QWidget* panel = nullptr;
    QWidget* bar = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (panel) panel->setGeometry(rect());
        if (bar) bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    }
};

struct ActionSpec {
    const char* caption;
    const char* shownCaption;  // with the line break of a wrapped caption
    ui::Action icon;
    QPoint position;
    void (TfrmEvolution::*handler)();
};

const ActionSpec kActions[] = {
    {texto::kBotaoCriarInstancia,
     nullptr,
     ui::Action::CreateInstance,
     {14, 24},
     &TfrmEvolution::Button1Click},
    {texto::kBotaoObterQrCode,
     nullptr,
     ui::Action::QrCode,
     {200, 24},
     &TfrmEvolution::Button5Click},
    {texto::kBotaoStatus,
     texto::kBotaoStatusEmDuasLinhas,
     ui::Action::InstanceStatus,
     {386, 24},
     &TfrmEvolution::Button4Click},
    {texto::kBotaoEnviarTexto,
     texto::kBotaoEnviarTextoEmDuasLinhas,
     ui::Action::SendText,
     {14, 100},
     &TfrmEvolution::Button2Click},
    {texto::kBotaoEnviarAnexo,
     nullptr,
     ui::Action::SendAttachment,
     {200, 100},
     &TfrmEvolution::Button3Click},
};

}  // namespace

TfrmEvolution::TfrmEvolution(const Settings& settings, QStringList arguments, QWidget* parent)
    : TfrmEvolution(std::make_shared<DispatchService>(settings, std::move(arguments)), parent) {}

TfrmEvolution::TfrmEvolution(std::shared_ptr<DispatchService> dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
    requestQuit = [] { app::requestQuit(); };
    chooseFile = [this] { return QFileDialog::getOpenFileName(this); };
    askGlobalKey = [this] { return app::askGlobalKey(this); };

    setWindowTitle(fromUtf8(texto::kTituloJanela));
    setWindowIcon(ui::appIcon());
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    pages_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // Shown in dispatch mode once a row is in hand.
    rowStatus_ = new QLabel(this);
    rowStatus_->setObjectName(QStringLiteral("lblRegistroEmAndamento"));
    rowStatus_->setContentsMargins(8, 4, 8, 4);
    rowStatus_->hide();
    layout->addWidget(rowStatus_);
    pageConfiguracao_ = buildSetupPage();
    pageQRCODE_ = buildQrPage();
    tabAguarde_ = buildWaitingPage();
    pages_->addTab(pageConfiguracao_, fromUtf8(texto::kAbaConfiguracao));
    pages_->addTab(pageQRCODE_, fromUtf8(texto::kAbaQrCode));
    pages_->addTab(tabAguarde_, fromUtf8(texto::kAbaAguarde));
    pages_->setCurrentIndex(0);

    tray_ = std::make_unique<Tray>(
        ui::appIcon(), QApplication::applicationDisplayName(), [this] { TrayIcon1Click(); },
        [this] { Fechar1Click(); });
    addDeliveriesEntries(pageConfiguracao_);

    buildQrRefresh();
    FormCreate();
    watchDispatch();
    followLog();
}

TfrmEvolution::~TfrmEvolution() {
    // The row in hand ends before anything its job uses goes, and before the log's
    // listeners (which the job's lines reach) are taken away.
    dispatch_->joinWorker();
    setLogEventListener(nullptr);
    setLogProblemListener(nullptr);
    // The pages are destroyed after this body, by the widget base, and a tab widget that
    // loses its tabs says its current page changed: nothing of this window may hear it.
    disconnect(pages_, nullptr, this, nullptr);
}

void TfrmEvolution::FormCreate() {
    // The plain panel behind the set-up page's controls, carrying its labels.
    auto* page = static_cast<SetupPage*>(pageConfiguracao_);
    page->panel->lower();
}

QWidget* TfrmEvolution::buildSetupPage() {
    auto* page = new SetupPage;
    page->panel = new QWidget(page);
    paintMoneyGreen(page->panel);

    const struct {
        const char* text;
        QPoint position;
    } labels[] = {
        {texto::kNomeInstancia, {16, 10}},
        {texto::kSenhaInstancia, {16, 62}},
        {texto::kContato, {330, 10}},
        {texto::kTextoEnvio, {16, 114}},
    };
    for (const auto& label : labels) {
        auto* widget = new QLabel(fromUtf8(label.text), page->panel);
        widget->setFont(labelFont());
        widget->move(label.position);
    }

    edtNomeInstancia_ = new QLineEdit(page);
    edtNomeInstancia_->setObjectName(QStringLiteral("edtNomeInstancia"));
    edtNomeInstancia_->setReadOnly(true);
    edtNomeInstancia_->setGeometry(16, 30, 290, 25);
    edtSenha_ = new QLineEdit(page);
    edtSenha_->setObjectName(QStringLiteral("edtSenha"));
    edtSenha_->setReadOnly(true);
    // It is the instance password: shown masked, held and saved as it is.
    edtSenha_->setEchoMode(QLineEdit::Password);
    edtSenha_->setGeometry(16, 82, 290, 25);
    edtContato_ = new QLineEdit(page);
    edtContato_->setObjectName(QStringLiteral("edtContato"));
    edtContato_->setGeometry(330, 30, 286, 25);

    mensagem_ = new QPlainTextEdit(page);
    mensagem_->setObjectName(QStringLiteral("mensagem"));
    QStringList lines;
    for (const char* line : texto::kMensagemTeste) lines << fromUtf8(line);
    mensagem_->setPlainText(lines.join(QLatin1Char('\n')));
    mensagem_->setGeometry(16, 134, 600, 104);

    buildActions(page)->setGeometry(16, 244, 600, 178);
    tabConfirma_ = buildConfirmationBar(page);
    page->bar = tabConfirma_;
    return page;
}

QGroupBox* TfrmEvolution::buildActions(QWidget* parent) {
    auto* group = new QGroupBox(fromUtf8(texto::kGrupoAcoes), parent);
    paintMoneyGreen(group);
    int index = 0;
    for (const ActionSpec& spec : kActions) {
        const QString caption = fromUtf8(spec.caption);
        auto* button =
            new QPushButton(spec.shownCaption ? fromUtf8(spec.shownCaption) : caption, group);
        button->setObjectName(QStringLiteral("Button%1").arg(index + 1));
        button->setAccessibleName(caption);
        button->setIcon(ui::actionIcon(spec.icon));
        button->setIconSize(QSize(32, 32));
        button->setGeometry(QRect(spec.position, kActionSize));
        const auto handler = spec.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] {
            whenIdle([this, handler] { guarded([&] { (this->*handler)(); }); });
        });
        actions_[index++] = button;
    }
    // Beside "5": what the last test send became, when it went out.
    sendStatus_ = new QLabel(group);
    sendStatus_->setObjectName(QStringLiteral("lblStatusEnvio"));
    sendStatus_->setWordWrap(true);
    sendStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sendStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sendStatus_->setGeometry(386, 100, 204, 70);
    return group;
}

QWidget* TfrmEvolution::buildConfirmationBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("tabConfirma"));
    bar->setFixedHeight(kBarHeight);
    paintMoneyGreen(bar);
    const QFont tahoma(QStringLiteral("Tahoma"));
    auto makeButton = [&](ui::TKindPersonalizado kind, const char* name, int x) {
        auto* button = new ui::TeBitBtn2(bar);
        button->setObjectName(QLatin1String(name));
        button->setFont(tahoma);
        button->setKindPersonalizado(kind);
        button->setGeometry(x, 8, 130, 46);
        connect(button, &QPushButton::clicked, this, [this] { guarded([this] { close(); }); });
        return button;
    };
    btnConfirma_ = makeButton(ui::TKindPersonalizado::eConfirmar, "btnConfirma", 330);
    btnCancelar_ = makeButton(ui::TKindPersonalizado::eCancelar, "btnCancelar", 476);
    bar->hide();
    return bar;
}

QWidget* TfrmEvolution::buildQrPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(fromUtf8(texto::kTituloQrCode), page);
    QFont bold = labelFont();
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QPalette green = heading->palette();
    green.setColor(QPalette::WindowText, kGreen);
    heading->setPalette(green);
    Image1_ = new QLabel(page);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setFixedSize(313, 250);
    Image1_->setAlignment(Qt::AlignCenter);
    // The "connected" notice takes the picture's place once the phone has linked.
    qrLinked_ = new QLabel(page);
    qrLinked_->setObjectName(QStringLiteral("lblConectado"));
    qrLinked_->setMinimumSize(Image1_->size());
    qrLinked_->setAlignment(Qt::AlignCenter);
    qrLinked_->setWordWrap(true);
    qrLinked_->setTextFormat(Qt::RichText);
    qrLinked_->hide();
    // Under the picture: no code from the server yet, or the asking has ended.
    qrNote_ = new QLabel(page);
    qrNote_->setObjectName(QStringLiteral("lblAvisoQrCode"));
    qrNote_->setAlignment(Qt::AlignCenter);
    qrNote_->setWordWrap(true);
    auto* footnote = new QLabel(fromUtf8(texto::kRodapeQrCode), page);
    footnote->setFont(bold);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setWordWrap(true);
    layout->addWidget(heading);
    layout->addStretch();
    layout->addWidget(Image1_, 0, Qt::AlignCenter);
    layout->addWidget(qrLinked_);
    layout->addWidget(qrNote_);
    layout->addStretch();
    layout->addWidget(footnote);
    return page;
}

QWidget* TfrmEvolution::buildWaitingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(fromUtf8(texto::kAguardeEnviando), page);
    QFont big(QStringLiteral("Segoe UI"), 28);
    big.setBold(true);
    text->setFont(big);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QPalette green = text->palette();
    green.setColor(QPalette::WindowText, kGreen);
    text->setPalette(green);
    layout->addWidget(text);
    return page;
}

void TfrmEvolution::attachDataModule(TSdm1* dataModule) {
    dataModule_ = dataModule;
    if (!dispatch_->dataModule()) dispatch_->attachDataModule(dataModule);
}

QPushButton* TfrmEvolution::actionButton(int index) const {
    return index >= 0 && index < 5 ? actions_[index] : nullptr;
}

QString TfrmEvolution::memoText() const {
    return mensagem_->toPlainText().split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
}

// --- the window's own events ----------------------------------------------------

void TfrmEvolution::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qrPageChanged();
    // The window system's own show events (un-minimising) are not a new showing.
    if (event->spontaneous()) return;
    // Run after the show itself has finished: FormShow talks to the server and
    // may open message boxes.
    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TfrmEvolution::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden in the tray or closed: nobody sees a code, so none is asked for.
    qrRefresh_->pause();
}

void TfrmEvolution::closeEvent(QCloseEvent* event) {
    bool saved = false;
    guarded([&] {
        if (dataModule_ == nullptr) throw std::runtime_error("data module missing");
        GravaInformacoes();
        saved = true;
    });
    // A failed save keeps the window open; the tray entry still ends without saving. Saved
    // while a test send is in hand, the window stays in sight, saying that it ends after it.
    if (saved && !dispatch_->busy()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// --- tray -----------------------------------------------------------------------

void TfrmEvolution::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Hide once the window system has finished minimising.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { AppMinimize(); }); }, Qt::QueuedConnection);
    }
}

void TfrmEvolution::AppMinimize() {
    // Without a notification area the window must stay reachable from the task bar.
    if (!Tray::available()) return;
    hide();
    tray_->show();
    // The dispatcher's table is the worker's while a row is in hand: counted after it.
    if (dispatch_->dispatching()) {
        if (dispatch_->busy()) {
            queueChanged_ = true;
        } else {
            recountQueue();
        }
    }
}

void TfrmEvolution::TrayIcon1Click() {
    // In dispatch mode the icon stays: it tells the connection and the late messages
    // whether the window is in sight or not.
    if (configurationMode()) tray_->hide();
    showNormal();
    raise();
    activateWindow();
}

void TfrmEvolution::Fechar1Click() {
    setEndReason(texto::kFimMenuFechar);
    quitWhenIdle(true);
}

}  // namespace app
