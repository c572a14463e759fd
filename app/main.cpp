// vexto-whatsapp: started by the business application to deliver the WhatsApp
// messages it queued, or to set up the WhatsApp connection.
#include <QDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "api/client.h"
#include "app/dispatch/dispatch_service.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/log/qt_messages.h"
#include "app/setup/command_line.h"
#include "app/setup/data_module.h"
#include "app/setup/launch.h"
#include "app/setup/settings.h"
#include "app/setup/start_delay.h"
#include "app/setup/termination.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "app/window/application.h"
#include "app/window/font_engine.h"
#include "app/window/guard.h"
#include "app/window/main_window.h"
#include "app/window/message_box.h"
#include "app/window/screenshot.h"
#include "ui/te_bit_btn2.h"

namespace {

constexpr std::chrono::seconds kClientWorkersLimit{5};

const char* modeName(const app::Launch& launch) {
    if (launch.mode == app::RunMode::Configuration) return "configuration";
    return launch.singleMessage() ? "single-message dispatch" : "continuous dispatch";
}

// Keys are known to the log so that no line can carry one, whatever text it quotes.
void hideKeysFromLog(const app::Settings& settings, const QStringList& arguments) {
    app::addLogSecret(settings.globalApi);
    app::addLogSecret(settings.chaveInstanciaPadrao);
    app::addLogSecret(app::argumentAt(arguments, 4).toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (const std::string& word : app::commandLine(argc, argv)) {
        arguments << QString::fromStdString(word);
    }
    app::chooseFontEngine();
    app::routeQtMessagesToLog();
    app::Application application(argc, argv);
    ui::setMessageReporter([](const QString& text) { app::showMessage(text); });

    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString iniPath =
        QDir(programFolder).filePath(QString::fromUtf8(app::texto::kArquivoConfiguracao));
    app::configureLog(app::logSettingsOf(iniPath, programFolder));
    const app::Launch asked = app::readLaunch(arguments, {});
    app::logStart(modeName(asked), app::argumentAt(arguments, 2).toStdString(),
                  asked.instanceName.toStdString());
    const app::SettingsResult loaded = app::loadSettings(iniPath, programFolder);
    if (!loaded.settings) {
        app::setMessageBoxTimeout(app::messageBoxTimeoutOf(iniPath));
        app::showMessage(loaded.error);
        app::setEndReason(app::texto::kFimConfiguracaoInutilizavel);
        app::logEnd();
        return 1;
    }
    const app::Settings& settings = *loaded.settings;
    hideKeysFromLog(settings, arguments);
    if (app::keysReadableByOthers(settings, iniPath)) {
        app::writeLine(app::readableByOthersWarning() + iniPath);
    }
    app::setMessageBoxTimeout(settings.messageBoxTimeoutMs);

    // The dispatch part, and the window that watches it and asks it for actions.
    auto dispatch = std::make_shared<app::DispatchService>(settings, arguments);
    app::TfrmEvolution window(dispatch);
    app::TSdm1 dataModule;
    app::guarded([&] {
        dataModule.DataModuleCreate(programFolder, app::companyFolder(programFolder, arguments),
                                    settings.oemCodePage, settings.lockScheme);
    });
    dispatch->attachDataModule(&dataModule);
    window.attachDataModule(&dataModule);

    app::onTerminationRequest(&application, [](const QString& why) {
        app::setEndReason(why.toStdString());
        app::requestQuit();
    });

    // Shown from inside the loop, so that a request to end made while showing
    // reaches a running loop.
    QTimer::singleShot(app::showDelayMs(), &window, [&window] { window.show(); });
    app::scheduleScreenshotIfAsked(window);
    application.exec();
    // The row or test send in hand ends (its waits cut short) before the tables go.
    window.hide();
    dispatch->finish();
    app::logUnshownReports();
    app::logEnd();
    // A reading of the client's (the QR code's) still inside the network library must not
    // see the program's static objects go; one the server holds past the limit is dropped.
    if (!evolution::waitForWorkers(kClientWorkersLimit)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
