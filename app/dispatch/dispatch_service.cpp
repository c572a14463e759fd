#include "dispatch_service.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "api/errors.h"
#include "app/deliveries/deliveries.h"
#include "app/deliveries/kept_documents.h"
#include "app/deliveries/resend.h"
#include "app/deliveries/status_polls.h"
#include "app/journal/journal.h"
#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/setup/data_module.h"
#include "app/texts/log_texts.h"
#include "app/texts/messages.h"
#include "connection_watch.h"
#include "exchange_worker.h"
#include "refusal_words.h"
#include "store/table.h"

namespace app {

bool statusIs(const std::exception_ptr& failure, long status) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const evolution::ProtocolError& error) {
        return error.status() == status;
    } catch (...) {
    }
    return false;
}

DispatchService::DispatchService(const Settings& settings, QStringList arguments, QObject* parent)
    : QObject(parent),
      settings_(settings),
      arguments_(std::move(arguments)),
      serverLine_(settings_.versionApi),
      worker_(std::make_unique<ExchangeWorker>()) {
    // On the worker, with the row: no tick starts in the middle of a row, and the GUI
    // thread answers meanwhile.
    wait = [this](int milliseconds) { worker_->pause(milliseconds); };

    client_.setCodigoPais("55");
    client_.setDDDPadrao("99");
    client_.setEvolutionApiURL(settings_.evolutionApiUrl);
    client_.setGlobalAPI(settings_.globalApi);
    client_.setTypebotViewerURL(settings_.typebotViewerUrl);
    client_.setCAFile(settings_.caFile);
    client_.setProgramFolder(QCoreApplication::applicationDirPath().toStdString());
    client_.setTimeouts(settings_.httpTimeouts);
    workerClient_.setSettings(client_.settings());
    // Called on the worker, inside the create.
    workerClient_.OnCriarInstancia = [this](evolution::TApiVaVovazo& client,
                                            const evolution::TInstanceResponse& response) {
        client.setChaveApi(response.ApiKey);
        addLogSecret(response.ApiKey);
        inGuiThread(
            [this, name = QString::fromStdString(response.InstanceName),
             key = QString::fromStdString(response.ApiKey)] { emit instanceCreated(name, key); });
    };
    // Either client's code reaches the GUI thread through the client's own workers.
    const auto picture = [this](evolution::TApiVaVovazo&, const std::string& qrCode) {
        emit qrPicture(qrCode);
    };
    client_.OnObterQrCode = picture;
    workerClient_.OnObterQrCode = picture;
    client_.OnLerQrCode = [this](evolution::TApiVaVovazo&,
                                 const evolution::TQrCodeLeitura& reading) {
        emit codeRead(reading);
    };
    client_.OnLerStatusInstancia =
        [this](evolution::TApiVaVovazo&, const evolution::TInstanceStatus& status,
               const std::string& error) { emit stateRead(status, error); };
    client_.OnLerDadosConexao =
        [this](evolution::TApiVaVovazo&, const evolution::TInstanceDetail& instance,
               const std::string& error) { emit accountRead(instance, error); };

    timer_ = new QTimer(this);
    timer_->setInterval(settings_.intervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
}

DispatchService::~DispatchService() { worker_->join(); }

void DispatchService::attachDataModule(TSdm1* dataModule) {
    if (dataModule == dataModule_) return;
    dataModule_ = dataModule;
    DispatchHooks hooks;
    // The tick runs on the worker: what it tells runs on the GUI thread.
    hooks.notConnected = [this](const std::string& why) {
        inGuiThread([this, why] { endNotConnected(why); });
    };
    hooks.deskOutlasted = [this](const std::string& advice, const std::string& why) {
        inGuiThread([this, advice, why] { endNotConnected(why, advice); });
    };
    hooks.stateFailed = [this](const std::exception_ptr& failure) { serverLine_.observe(failure); };
    hooks.showWaitingPage = [this] { inGuiThread([this] { emit singleRowWaiting(); }); };
    hooks.requestQuit = [this] {
        inGuiThread([this] {
            setEndReason(texto::kFimMensagemUnicaTratada);
            endWhenIdle();
        });
    };
    hooks.wait = [this](int milliseconds) { wait(milliseconds); };
    hooks.rowTaken = [this](std::uint32_t record, const std::string&) {
        inGuiThread([this, record] { emit rowTaken(record); });
    };
    hooks.lineAgain = [this](const ShapeRefusal& refusal) {
        return serverLine_.afterShapeRefusal(workerClient_, refusal);
    };
    hooks.conditionChanged = [this](const std::string& kind, bool started) {
        inGuiThread([this, kind = QString::fromStdString(kind), started] {
            if (started) {
                emit conditionStarted(kind);
            } else {
                emit conditionEnded(kind);
            }
            if (kind == QLatin1String(kNotConnectedCondition)) emit connectionChanged(!started);
        });
    };
    attachDeliveries(hooks);
    // Beside the queue, so that every copy of the program on this queue shares it.
    auto journal = std::make_shared<Journal>(
        dataModule_->ApolloEnv1.folderOf(kAliasSistema) / kJournalFileName,
        [](const std::string& text) { logJournalNote(text); });
    dispatcher_ = std::make_unique<Dispatcher>(
        workerClient_, dataModule_->ibdDOCENV,
        DispatchTimings{settings_.waitMs, settings_.waitCTeMs, settings_.fullScanEveryS * 1000,
                        settings_.retryForS, settings_.retryPauseS, settings_.notConnectedForS},
        std::move(hooks), std::move(journal));
}

// Dispatch tells the record of each row and calls it between two rows, both on the
// worker, so the record is only ever written from that one thread; the status polls run on
// a thread of their own and hold neither the GUI thread nor a row.
void DispatchService::attachDeliveries(DispatchHooks& hooks) {
    auto record = std::make_unique<DeliveryRecord>(dataModule_->ApolloEnv1, kAliasSistema);
    // The worker's client settings as they are when a poll is made: read on the worker, the
    // thread that uses that client.
    StatusPolls polls = [this](const std::string& instance) {
        return statusPolls(workerClient_.settings(), kInstanciaPadrao,
                           settings_.chaveInstanciaPadrao)(instance);
    };
    deliveries_ = std::make_unique<Deliveries>(
        std::move(record), std::move(polls),
        FollowSettings{settings_.notDeliveredAfterS, {}, ReceiptRhythm{settings_.firstLookAfterS}},
        settings_.keepDays);
    keepSentDocuments(std::make_shared<KeptDocuments>(
        dataModule_->ApolloEnv1.folderOf(kAliasSistema) / kKeptDocumentsFolder,
        settings_.keepDocumentsDays));
    // "Reenviar" queues on the GUI thread; the record's links it makes are written here, by
    // the record's one writer: a copy's ORIGEM in its own line, sent or refused, and the
    // original's between rows and at the end of the run (finish()).
    links_ = std::make_shared<ResendLinks>();
    hooks.handled = [this](const HandledRow& row) {
        HandledRow line = row;
        line.origin = links_->originOf(row.docenvRecord);
        deliveries_->handled(line);
        inGuiThread([this, record = row.docenvRecord] { emit rowHandled(record); });
    };
    hooks.betweenRows = [this] {
        links_->write([this](const DeliveryRow& line) { return deliveries_->updateLinks(line); });
        deliveries_->betweenRows();
    };
}

const Launch& DispatchService::readCommandLine() {
    launch_ = readLaunch(arguments_, QString::fromStdString(settings_.chaveInstanciaPadrao));
    commandLineRead_ = true;
    if (configurationMode()) timer_->stop();
    return launch_;
}

// --- actions --------------------------------------------------------------------

void DispatchService::setInstance(const std::string& name, const std::string& key) {
    client_.setNomeInstancia(name);
    client_.setChaveApi(key);
}

// The create is the one request of the program that takes the server's global key. A
// computer that only dispatches need not hold it: the instance exists already, and the create would
// only be refused. The person setting up gives it when it is needed, for this run alone.
bool DispatchService::globalKeyAtHand(const std::function<std::string()>& askGlobalKey) {
    if (!client_.GlobalAPI().empty()) return true;
    if (!configurationMode()) {
        if (!createLeftOutNoted_) {
            logNote("note", QString::fromUtf8(texto::kNotaSemChaveGlobal));
            createLeftOutNoted_ = true;
        }
        return false;
    }
    // Without a name there is nothing to create, and nothing to ask for.
    if (client_.NomeInstancia().empty() || !askGlobalKey) return false;
    const std::string key = askGlobalKey();
    if (key.empty()) return false;
    addLogSecret(key);
    client_.setGlobalAPI(key);
    return true;
}

// On the worker. A refusal of the name (it exists already) is expected and silent; false
// when the server refused the global key, which is then dropped.
bool DispatchService::createOnce() {
    std::string ignored;
    if (workerClient_.CriarInstancia(ignored) || !statusIs(workerClient_.FalhaDaCriacao(), 401)) {
        return true;
    }
    logNote("note", QString::fromUtf8(texto::kNotaChaveGlobalRecusada));
    workerClient_.setGlobalAPI({});
    return false;
}

// On the worker: the create reads either API version's answer, so the run's first request
// stays the create; the version is known before anything that depends on it.
void DispatchService::checkInstance() {
    serverLine_.prepare(workerClient_);
    checkedState_ = workerClient_.StatusInstancia().State;
}

// A create left out for want of the global key, or whose question was cancelled, is
// silent. A global key the server refuses is said, dropped and asked for again, until one
// is taken or the person cancels.
bool DispatchService::createAndCheck(const std::function<std::string()>& askGlobalKey,
                                     const std::function<void()>& keyRefused,
                                     std::function<void(const std::exception_ptr&)> ended) {
    const bool create = globalKeyAtHand(askGlobalKey);
    auto refused = std::make_shared<bool>(false);
    return startExchange(
        [this, create, refused] {
            if (create && !createOnce()) {
                *refused = true;
                return;
            }
            checkInstance();
        },
        [this, askGlobalKey, keyRefused, ended = std::move(ended),
         refused](const std::exception_ptr& failure) {
            if (*refused) {
                if (keyRefused) keyRefused();
                createAndCheck(askGlobalKey, keyRefused, ended);
                return;
            }
            ended(failure);
        });
}

// On the worker: the create (a refused global key is only logged), the state and the QR
// code; true when the check ended the program.
bool DispatchService::checkForDispatchJob(bool create) {
    try {
        if (create) createOnce();
        checkInstance();
        workerClient_.ObterQrCode();
    } catch (...) {
        // A server that is out of reach or restarting is left to the connection check
        // that follows, which waits for it.
        if (failurePasses(std::current_exception())) return false;
        inGuiThread([this] { endNotConnected(texto::kFimInstanciaNaoVerificada); });
        return true;
    }
    return false;
}

bool DispatchService::checkForDispatch() {
    const bool create = globalKeyAtHand({});
    return startExchange([this, create] { checkForDispatchJob(create); }, {});
}

bool DispatchService::startDispatch(const std::string& name, const std::string& key) {
    if (busy()) {
        whenIdle([this, name, key] { startDispatchNow(name, key); });
        return false;
    }
    return startDispatchNow(name, key);
}

bool DispatchService::startDispatchNow(const std::string& name, const std::string& key) {
    setInstance(name, key);
    const bool create = globalKeyAtHand({});
    const bool singleMessage = launch_.singleMessage();
    return startExchange(
        [this, create, singleMessage] {
            if (checkForDispatchJob(create)) return;
            // A connection that is down at start is the condition the ticks follow; only one
            // that stays down, or a refused state request, ends (through the dispatcher's
            // hook).
            if (dispatcher_) dispatcher_->connected(singleMessage);
        },
        {});
}

void DispatchService::askQrPicture() { client_.ObterQrCode(); }
void DispatchService::readQrCode() { client_.LerQrCode(); }
void DispatchService::readState() { client_.LerStatusInstancia(); }
void DispatchService::readAccount() { client_.LerDadosConexao(); }

bool DispatchService::checkState(
    std::function<void(const std::string& state, const std::exception_ptr&)> ended) {
    auto state = std::make_shared<std::string>();
    return startExchange([this, state] { *state = workerClient_.StatusInstancia().State; },
                         [state, ended = std::move(ended)](const std::exception_ptr& failure) {
                             ended(*state, failure);
                         });
}

bool DispatchService::sendTest(const std::string& contact, const std::string& path,
                               const std::string& text,
                               std::function<void(const TestSendResult&)> ended) {
    const std::string number = client_.NormalizarNumero(contact);
    if (evolution::TApiVaVovazo::SoNumeros(contact).empty()) {
        logTestSend(!path.empty(), number, texto::kTesteSemNumero, true, path);
        throw RefusalInWords(contactWithoutDigitsInWords(contact));
    }
    struct Outcome {
        std::string messageId;
        std::string note;
        std::string advice;  // what to change when the settings fix the API version
    };
    auto outcome = std::make_shared<Outcome>();
    std::function<std::string()> send = [this, contact, path, text] {
        if (path.empty()) return workerClient_.EnviarMensagemDeTexto(contact, text);
        return workerClient_.EnviarMensagemDeMidia(contact, "", text, path);
    };
    return startExchange(
        [this, send = std::move(send), outcome] {
            serverLine_.prepare(workerClient_);
            outcome->messageId = sendInTheServersLine(send, outcome->note, outcome->advice);
        },
        [this, path, number, outcome, ended = std::move(ended)](const std::exception_ptr& failure) {
            // Support reads the outcome in the log; the person sees a failure in words.
            const bool document = !path.empty();
            TestSendResult result{number, outcome->messageId, {}};
            if (failure) {
                logTestSend(document, number, failureText(failure), true, path,
                            client_.VersionAPI(), outcome->note);
                result.failure = std::make_exception_ptr(RefusalInWords(
                    outcome->advice.empty() ? refusalInWords(failure, {number, {}, path})
                                            : outcome->advice));
            } else {
                const bool failed = outcome->messageId.empty();
                logTestSend(document, number, failed ? texto::kTesteSemId : outcome->messageId,
                            failed, path, client_.VersionAPI(), outcome->note);
            }
            ended(result);
        });
}

std::string DispatchService::sendInTheServersLine(const std::function<std::string()>& send,
                                                  std::string& note, std::string& advice) {
    try {
        return send();
    } catch (const evolution::ProtocolError&) {
        const std::optional<ShapeRefusal> refusal =
            shapeRefusal(std::current_exception(), workerClient_.VersionAPI());
        if (!refusal) throw;
        const LineAgain again = serverLine_.afterShapeRefusal(workerClient_, *refusal);
        note = again.note;
        if (again.settingHolds) {
            advice = fixedLineFault(workerClient_.VersionAPI(), refusal->line, note).advice;
        }
        if (!again.sendAgain) throw;
    }
    note = texto::kTesteOutraLinha + std::string(lineLabel(workerClient_.VersionAPI()));
    return send();
}

// Its own handle on the queue: what the person queues never shares a cursor with dispatch.
Resent DispatchService::resend(const DeliveryRow& row, bool anotherCopy) {
    if (!dataModule_ || !links_) return {0, "o registro das entregas não está aberto", 0};
    return resendInto(dataModule_->ApolloEnv1, kAliasSistema, *links_, row, anotherCopy);
}

// --- the worker -------------------------------------------------------------------

void DispatchService::tick() {
    if (!dispatcher_ || !commandLineRead_ || closing_) return;
    if (busy()) {
        tickOwed_ = true;
        return;
    }
    const bool singleMessage = launch_.singleMessage();
    startExchange(
        [this, singleMessage] {
            serverLine_.around(workerClient_, [&] { dispatcher_->tick(singleMessage); });
        },
        [this](const std::exception_ptr& failure) { emit tickEnded(failure); });
}

bool DispatchService::busy() const { return worker_->busy(); }

// Each job gets the client's settings as a value taken now (the instance, its key, the
// global key) and keeps the API version the worker's client found; what the job changed
// (the version, the created instance's key, a refused global key dropped) and the retries
// the dispatcher found come back as values to the GUI thread with its end.
bool DispatchService::startExchange(std::function<void()> job,
                                    std::function<void(const std::exception_ptr&)> ended) {
    const evolution::ClientSettings handed = client_.settings();
    auto back = std::make_shared<JobEnd>();
    const bool going = worker_->start(
        [this, handed, back, job = std::move(job)] {
            evolution::ClientSettings settings = handed;
            settings.VersionAPI = workerClient_.VersionAPI();
            workerClient_.setSettings(settings);
            try {
                job();
            } catch (...) {
                takeEnd(*back);
                throw;
            }
            takeEnd(*back);
        },
        [this, handed, back, ended = std::move(ended)](std::exception_ptr failure) {
            takeBack(handed, *back);
            emit busyChanged(false);
            if (ended) ended(failure);
            afterExchange();
        });
    if (going) emit busyChanged(true);
    return going;
}

void DispatchService::takeEnd(JobEnd& end) const {
    end.client = workerClient_.settings();
    if (dispatcher_) end.retries = dispatcher_->retries();
}

void DispatchService::takeBack(const evolution::ClientSettings& handed, const JobEnd& end) {
    client_.setVersionAPI(end.client.VersionAPI);
    if (end.client.ChaveApi != handed.ChaveApi) client_.setChaveApi(end.client.ChaveApi);
    if (end.client.GlobalAPI != handed.GlobalAPI) client_.setGlobalAPI(end.client.GlobalAPI);
    retries_ = end.retries;
}

// Between two jobs: the end asked for meanwhile, then work that waited, then a tick the
// timer owed (a tick that fell inside a row comes at once after it).
void DispatchService::afterExchange() {
    if (closing_) {
        emit finished();
        return;
    }
    if (pendingWork_) {
        const std::function<void()> work = std::move(pendingWork_);
        pendingWork_ = nullptr;
        work();
    }
    if (tickOwed_ && timer_->isActive()) {
        tickOwed_ = false;
        tick();
    }
}

void DispatchService::whenIdle(std::function<void()> work) {
    if (!busy()) {
        work();
        return;
    }
    pendingWork_ = std::move(work);
}

void DispatchService::inGuiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    worker_->postToGuiThread(std::move(work));
}

bool DispatchService::endWhenIdle() {
    if (!busy()) {
        emit finished();
        return true;
    }
    if (closing_) return false;
    closing_ = true;
    timer_->stop();
    // The wait after the row is cut short; a request out is answered first.
    worker_->stop();
    return false;
}

void DispatchService::endNotConnected(const std::string& why, const std::string& text) {
    if (ending_) return;
    ending_ = true;
    setEndReason(why);
    // Off before the message: ticks go on while a message box is open, and none may find
    // the same and end a second time.
    timer_->stop();
    emit ended(QString::fromStdString(text));
    endWhenIdle();
}

void DispatchService::joinWorker() { worker_->join(); }

void DispatchService::finish() {
    worker_->join();
    // The worker is gone, so the record is this thread's now: single-message dispatch never
    // gets a call between two rows, an end asked for mid-row gets none after its row, and a
    // record locked by another program may still hold lines back. A resend made meanwhile
    // links its original here.
    if (!deliveries_) return;
    deliveries_->finish();
    links_->write([this](const DeliveryRow& line) { return deliveries_->updateLinks(line); }, true);
}

}  // namespace app
