#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "application.h"
#include "data_module.h"
#include "dispatcher.h"
#include "guard.h"
#include "journal.h"
#include "log.h"
#include "log_events.h"
#include "messages.h"
#include "pending_rows.h"
#include "qr_image.h"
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
     nullptr,
     ui::Action::InstanceStatus,
     {386, 24},
     &TfrmEvolution::Button4Click},
    {texto::kBotaoEnviarTexto,
     "4 - Enviar mensagem\nde texto",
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
    : QWidget(parent),
      settings_(settings),
      arguments_(std::move(arguments)),
      serverLine_(settings_.versionApi) {
    requestQuit = [] { app::requestQuit(); };
    chooseFile = [this] { return QFileDialog::getOpenFileName(this); };
    // The wait blocks the user-interface thread on purpose: no tick, click or
    // tray event can run in the middle of a row.
    wait = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };

    vaVovazo_.setCodigoPais("55");
    vaVovazo_.setDDDPadrao("99");
    vaVovazo_.setEvolutionApiURL(settings_.evolutionApiUrl);
    vaVovazo_.setGlobalAPI(settings_.globalApi);
    vaVovazo_.setTypebotViewerURL(settings_.typebotViewerUrl);
    vaVovazo_.setCAFile(settings_.caFile);
    vaVovazo_.setProgramFolder(QCoreApplication::applicationDirPath().toStdString());
    vaVovazo_.setTimeouts(settings_.httpTimeouts);
    vaVovazo_.OnCriarInstancia = [this](evolution::TApiVaVovazo&,
                                        const evolution::TInstanceResponse& response) {
        vaVovazoCriarInstancia(response);
    };
    vaVovazo_.OnObterQrCode = [this](evolution::TApiVaVovazo&, const std::string& qrCode) {
        guarded([&] { vaVovazoObterQrCode(qrCode); });
    };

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

    timer_ = new QTimer(this);
    timer_->setInterval(settings_.intervalMs);
    connect(timer_, &QTimer::timeout, this,
            [this] { guarded([this] { TimerEnvioMensagemTimer(); }); });
    timer_->start();

    FormCreate();
    followLog();
}

TfrmEvolution::~TfrmEvolution() {
    setLogEventListener(nullptr);
    setLogProblemListener(nullptr);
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
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
        actions_[index++] = button;
    }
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
    auto* footnote = new QLabel(fromUtf8(texto::kRodapeQrCode), page);
    footnote->setFont(bold);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setWordWrap(true);
    layout->addWidget(heading);
    layout->addStretch();
    layout->addWidget(Image1_, 0, Qt::AlignCenter);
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
    DispatchHooks hooks;
    hooks.notConnected = [this] { notConnected(); };
    hooks.showWaitingPage = [this] { showWaitingPage(); };
    hooks.requestQuit = [this] {
        setEndReason("single-message dispatch: its row is handled");
        requestQuit();
    };
    hooks.wait = [this](int milliseconds) { wait(milliseconds); };
    // Beside the queue, so that every copy of the program on this queue shares it.
    auto journal = std::make_shared<Journal>(
        dataModule_->ApolloEnv1.folderOf(kAliasSistema) / kJournalFileName,
        [](const std::string& text) { logJournalNote(text); });
    dispatcher_ = std::make_unique<Dispatcher>(
        vaVovazo_, dataModule_->ibdDOCENV,
        DispatchTimings{settings_.waitMs, settings_.waitCTeMs, settings_.fullScanEveryS * 1000,
                        settings_.retryForS, settings_.retryPauseS},
        std::move(hooks), std::move(journal));
}

QPushButton* TfrmEvolution::actionButton(int index) const {
    return index >= 0 && index < 5 ? actions_[index] : nullptr;
}

QString TfrmEvolution::memoText() const {
    return mensagem_->toPlainText().split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
}

// --- start-up -------------------------------------------------------------------

void TfrmEvolution::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window system's own show events (un-minimising) are not a new showing.
    if (event->spontaneous()) return;
    // Run after the show itself has finished: FormShow talks to the server and
    // may open message boxes.
    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TfrmEvolution::FormShow() {
    launch_ = readLaunch(arguments_, QString::fromStdString(settings_.chaveInstanciaPadrao));
    commandLineRead_ = true;
    edtNomeInstancia_->setText(launch_.instanceName);
    edtSenha_->setText(launch_.instanceKey);
    if (configurationMode()) {
        tabConfirma_->setVisible(true);
        pages_->setTabVisible(pages_->indexOf(tabAguarde_), false);
        timer_->stop();
        return;
    }
    Button1Click();
    const evolution::TInstanceStatus status = vaVovazo_.StatusInstancia();
    const bool open =
        QString::fromStdString(status.State).toLower().contains(QLatin1String("open"));
    logStateCheck(vaVovazo_.NomeInstancia(), status.State, open);
    if (open) return;
    bringToFront();
    setEndReason("not connected at start");
    showMessage(fromUtf8(texto::kNaoConectado));
    timer_->stop();
    requestQuit();
}

// --- actions --------------------------------------------------------------------

void TfrmEvolution::handInstanceToClient() {
    vaVovazo_.setNomeInstancia(edtNomeInstancia_->text().toStdString());
    vaVovazo_.setChaveApi(edtSenha_->text().toStdString());
}

void TfrmEvolution::Button1Click() {
    try {
        handInstanceToClient();
        // A refusal (the name exists already) is expected and silent.
        std::string ignored;
        vaVovazo_.CriarInstancia(ignored);
        // The creation reads either line's answer, so the run's first request stays the
        // creation; the line is known before anything that depends on it.
        serverLine_.prepare(vaVovazo_);
        vaVovazo_.StatusInstancia();
        vaVovazo_.ObterQrCode();
        if (configurationMode()) {
            showMessage(fromUtf8(texto::kConecteQrCode));
            pages_->setCurrentWidget(pageQRCODE_);
        }
    } catch (...) {
        bringToFront();
        timer_->stop();
        setEndReason("the instance could not be created or checked");
        showMessage(fromUtf8(texto::kNaoConectado));
        requestQuit();
    }
}

void TfrmEvolution::Button5Click() {
    handInstanceToClient();
    vaVovazo_.ObterQrCode();
    pages_->setCurrentWidget(pageQRCODE_);
}

void TfrmEvolution::Button4Click() {
    handInstanceToClient();
    const evolution::TInstanceStatus status = vaVovazo_.StatusInstancia();
    showMessage(QString::fromStdString(status.State));
}

void TfrmEvolution::Button2Click() {
    const std::string contact = edtContato_->text().toStdString();
    const std::string text = memoText().toStdString();
    sendTest(contact, "", [&] { return vaVovazo_.EnviarMensagemDeTexto(contact, text); });
}

void TfrmEvolution::Button3Click() {
    const QString file = chooseFile();
    if (file.isEmpty()) return;
    const std::string contact = edtContato_->text().toStdString();
    const std::string caption = memoText().toStdString();
    const std::string path = file.toStdString();
    sendTest(contact, path,
             [&] { return vaVovazo_.EnviarMensagemDeMidia(contact, "", caption, path); });
}

void TfrmEvolution::sendTest(const std::string& contact, const std::string& path,
                             const std::function<std::string()>& send) {
    // The window takes no notice of the outcome; support reads it in the log.
    serverLine_.prepare(vaVovazo_);
    const std::string number = vaVovazo_.NormalizarNumero(contact);
    const bool document = !path.empty();
    std::string messageId;
    try {
        messageId = send();
    } catch (...) {
        logTestSend(document, number, failureText(std::current_exception()), true, path);
        throw;
    }
    const bool failed = messageId.empty();
    logTestSend(document, number, failed ? "the answer carries no message id" : messageId, failed,
                path);
}

void TfrmEvolution::vaVovazoCriarInstancia(const evolution::TInstanceResponse& response) {
    edtNomeInstancia_->setText(QString::fromStdString(response.InstanceName));
    edtSenha_->setText(QString::fromStdString(response.ApiKey));
    vaVovazo_.setChaveApi(response.ApiKey);
    addLogSecret(response.ApiKey);
}

void TfrmEvolution::vaVovazoObterQrCode(const std::string& base64QrCode) {
    // A picture that cannot be read leaves the previous one, without a word.
    const std::optional<QImage> image = decodeQrDataUrl(base64QrCode);
    if (!image) return;
    qrImage_ = *image;
    Image1_->setPixmap(QPixmap::fromImage(
        qrImage_.scaled(Image1_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// --- dispatch -------------------------------------------------------------------

void TfrmEvolution::TimerEnvioMensagemTimer() {
    if (!dispatcher_ || !commandLineRead_) return;
    // While the tray icon stands in for the window its tooltip counts the queue
    // after each tick that handled a row, also one whose send failed. Only a
    // handled row changes the count the dispatcher will see: rows appended
    // meanwhile are the next tick's row. An idle tick so reads nothing more.
    struct Recount {
        TfrmEvolution* window;
        ~Recount() {
            window->noteRetries();
            if (window->queueChanged_ && window->tray_->isVisible()) window->recountQueue();
        }
    } recount{this};
    serverLine_.around(vaVovazo_, [this] { dispatcher_->tick(launch_.singleMessage()); });
}

void TfrmEvolution::followLog() {
    setLogEventListener([this](const std::string& time, const LogEvent& event) {
        if (event.kind == "row" || event.kind == "retry") queueChanged_ = true;
        applyLogEvent(trayStatus_, time, event);
        showTrayStatus();
    });
    setLogProblemListener([this](const QString& problem) {
        trayStatus_.logProblem = problem;
        showTrayStatus();
    });
}

void TfrmEvolution::recountQueue() noexcept {
    try {
        // A table of its own: the dispatcher's keeps its place and its locks.
        store::Table queue(dataModule_->ApolloEnv1, kAliasSistema, "DOCENV.dbf");
        trayStatus_.waiting = static_cast<int>(readPendingRows(queue).size());
        queueChanged_ = false;
    } catch (...) {
        trayStatus_.waiting.reset();  // the tick itself reports what is wrong with the table
    }
    showTrayStatus();
}

// The rows waiting for a retry, as the dispatcher's last scan found them.
void TfrmEvolution::noteRetries() {
    const RetrySummary retries = dispatcher_->retries();
    const QString next =
        retries.nextDueS
            ? QDateTime::fromSecsSinceEpoch(*retries.nextDueS).toString(QStringLiteral("HH:mm:ss"))
            : QString();
    if (retries.rows == trayStatus_.retrying && next == trayStatus_.nextRetry) return;
    trayStatus_.retrying = retries.rows;
    trayStatus_.nextRetry = next;
    showTrayStatus();
}

void TfrmEvolution::showTrayStatus() {
    if (dispatcher_ && !configurationMode()) tray_->setStatus(trayStatus_);
}

void TfrmEvolution::notConnected() {
    setEndReason("the instance is not connected");
    bringToFront();
    showMessage(fromUtf8(texto::kNaoConectado));
    timer_->stop();
    bringToFront();
    requestQuit();
}

void TfrmEvolution::showWaitingPage() {
    pages_->setCurrentWidget(tabAguarde_);
    // The send blocks this thread; paint the page now so it is seen meanwhile.
    if (isVisible()) repaint();
}

void TfrmEvolution::bringToFront() {
    if (!isVisible()) return;
    raise();
    activateWindow();
}

// --- saving and ending ----------------------------------------------------------

void TfrmEvolution::GravaInformacoes() {
    store::Table& dados2 = dataModule_->ibdDADOS2;
    dados2.open();
    dados2.first();
    const std::string name = edtNomeInstancia_->text().toStdString();
    std::string key = edtSenha_->text().toStdString();
    // Opened with "vazia" for an instance the company already keeps, the window holds
    // no key: saving it so would throw the working key away.
    const bool keepStoredKey = key.empty() && !dados2.isEmpty() &&
                               dados2.fieldText("EVOA_NOME") == name &&
                               !dados2.fieldText("EVOA_SENHA").empty();
    if (keepStoredKey) key = dados2.fieldText("EVOA_SENHA");
    dados2.edit();
    try {
        dados2.setFieldText("EVOA_NOME", name);
        dados2.setFieldText("EVOA_SENHA", key);
        dados2.post();
    } catch (...) {
        // A row locked by someone else, or text the field cannot hold: nothing is
        // written, and the next attempt starts afresh instead of finding this edit.
        dados2.cancel();
        throw;
    }
    setEndReason(keepStoredKey
                     ? "window closed; instance saved, no key given: the stored key is kept"
                     : "window closed; instance saved");
    requestQuit();
}

void TfrmEvolution::closeEvent(QCloseEvent* event) {
    bool saved = false;
    guarded([&] {
        if (dataModule_ == nullptr) throw std::runtime_error("data module missing");
        GravaInformacoes();
        saved = true;
    });
    // A failed save keeps the window open; the tray entry still ends without saving.
    if (saved) {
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
    if (dispatcher_ && !configurationMode()) recountQueue();
}

void TfrmEvolution::TrayIcon1Click() {
    tray_->hide();
    showNormal();
    raise();
    activateWindow();
}

void TfrmEvolution::Fechar1Click() {
    setEndReason("tray menu Fechar");
    requestQuit();
}

}  // namespace app
