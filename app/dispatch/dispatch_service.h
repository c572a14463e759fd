// The program's dispatch part: the client, the server's API version, the dispatcher, the
// journal, the record of handled rows, the receipts and the worker they run on. No widget:
// the window and the tray watch it through its signals, which all arrive on the thread
// that made it (the GUI thread), and ask it for actions.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "app/setup/launch.h"
#include "app/setup/settings.h"
#include "dispatcher.h"
#include "server_line.h"

class QTimer;

namespace app {

class Deliveries;
struct DeliveryRow;
struct Resent;
class ResendLinks;
class ExchangeWorker;
struct HandledRow;
class TSdm1;

// Whether `failure` is the server's answer with HTTP status `status`.
bool statusIs(const std::exception_ptr& failure, long status);

// What a test send of the set-up window became.
struct TestSendResult {
    std::string number;     // as it went out
    std::string messageId;  // empty: the answer carried none
    // Set when the send failed: what the box says (RefusalInWords), the log having the rest.
    std::exception_ptr failure;
};

class DispatchService : public QObject {
    Q_OBJECT

public:
    // `arguments` are the command line as the operating system numbers it.
    DispatchService(const Settings& settings, QStringList arguments, QObject* parent = nullptr);
    ~DispatchService() override;

    // The company's tables, made after the service; nothing here touches them before.
    // Handing the same module again changes nothing.
    void attachDataModule(TSdm1* dataModule);
    TSdm1* dataModule() const { return dataModule_; }

    const Settings& settings() const { return settings_; }
    // Reads the command line (once the window is shown): the mode and the instance.
    const Launch& readCommandLine();
    const Launch& launch() const { return launch_; }
    bool commandLineRead() const { return commandLineRead_; }
    bool configurationMode() const { return launch_.mode == RunMode::Configuration; }
    // Continuous or single-message dispatch, with the queue attached.
    bool dispatching() const { return dispatcher_ && !configurationMode(); }

    // --- actions ------------------------------------------------------------------
    // Every request runs on the worker, never on the GUI thread; an action returns true
    // when its exchange went to the worker (false: another is in hand, or the program is
    // ending), and its end arrives on the GUI thread.

    // The instance on the set-up page is the one every further request uses.
    void setInstance(const std::string& name, const std::string& key);
    // Dispatch mode's "1": the create (when the global key is at hand), the state and the
    // QR code; a failure that does not pass by itself ends the program (ended()).
    bool checkForDispatch();
    // Dispatch mode's start for the instance `name` with `key`: checkForDispatch(), then
    // the connection check. While a row is in hand it waits for the row's end (false).
    bool startDispatch(const std::string& name, const std::string& key);
    // Configuration mode's "1": the create, the server's API version, the state; `ended`
    // gets the failure, if any. `askGlobalKey` is the question for the global key, asked
    // on the GUI thread before the exchange (empty: cancelled); `keyRefused` tells the
    // person that the server refused the one given, which is then asked for again.
    bool createAndCheck(const std::function<std::string()>& askGlobalKey,
                        const std::function<void()>& keyRefused,
                        std::function<void(const std::exception_ptr&)> ended);
    // The state the last check of "1" found, once its end is taken in (an instance already
    // paired has no QR code to read).
    const std::string& checkedState() const { return checkedState_; }
    // "2" in dispatch mode: the code as a picture, through the client's worker.
    void askQrPicture();
    // The QR page's readings, through the client's workers (codeRead, stateRead, accountRead).
    void readQrCode();
    void readState();
    void readAccount();
    // "3": the state on the worker; `ended` gets the server's word, or the failure.
    bool checkState(std::function<void(const std::string& state, const std::exception_ptr&)> ended);
    // "4" and "5": a test send on the worker, logged like a queue row. A number without digits
    // is refused at once (RefusalInWords). `ended` runs on this thread.
    bool sendTest(const std::string& contact, const std::string& path, const std::string& text,
                  std::function<void(const TestSendResult&)> ended);
    // "Reenviar": the record's row queued again (`anotherCopy`: a second copy agreed to).
    Resent resend(const DeliveryRow& row, bool anotherCopy = false);
    // The record's links "Reenviar" made that wait for the record's writer (null before
    // the tables are attached).
    std::shared_ptr<const ResendLinks> resendLinks() const { return links_; }

    // The timer's tick: one dispatch tick on the worker; a tick that falls while one is in
    // hand comes once it has ended.
    void tick();
    // `work` now when the worker is free, else once it is (one click waits at a time).
    void whenIdle(std::function<void()> work);
    // True when the program ends now (finished() is emitted); false when it ends once the
    // exchange in hand is done.
    bool endWhenIdle();
    // The not-connected end, once: the timer stops, ended() tells why, the program ends.
    void endNotConnected(const std::string& why, const std::string& text = {});

    // A test send or a dispatch tick is on the worker, or its end not yet taken in.
    bool busy() const;
    bool closing() const { return closing_; }
    bool ending() const { return ending_; }
    // Lets the row or test send in hand end and joins the worker; its end is never heard.
    void joinWorker();
    // joinWorker(), then the record's last try; before the tables go.
    void finish();
    // Runs `work` on the GUI thread: now when called there, else queued to it.
    void inGuiThread(std::function<void()> work);

    // What the window and the tests read. The client of the GUI thread: its settings, and
    // the QR page's readings through its own workers; the requests of the worker use a
    // client of their own.
    evolution::TApiVaVovazo& client() { return client_; }
    QTimer* timer() const { return timer_; }
    // The rows waiting for a retry, as the last tick found them.
    RetrySummary retries() const { return retries_; }
    Deliveries* deliveries() const { return deliveries_.get(); }

    // The wait after each row, on the worker that runs the row (cut short when closing).
    std::function<void(int milliseconds)> wait;

signals:
    // An exchange went to the worker (true) or its end was taken in (false).
    void busyChanged(bool busy);
    // The instance's connection, as the state requests of the start and the ticks find it:
    // open, or not connected (a condition that passes by itself unless it lasts).
    void connectionChanged(bool open);
    // A queue row taken for sending (the row in hand).
    void rowTaken(quint32 record);
    // A queue row marked handled, sent or refused.
    void rowHandled(quint32 record);
    // A single-message dispatch waits for its row to go out.
    void singleRowWaiting();
    // A condition the ticks meet again and again started or ended, by its key ("not
    // connected", "queue hold", "locked 3", "waiting 3", ...).
    void conditionStarted(const QString& kind);
    void conditionEnded(const QString& kind);
    // A dispatch tick ended; `failure` is a final send error the person must see.
    void tickEnded(const std::exception_ptr& failure);
    // The instance made by the create: its name and key.
    void instanceCreated(const QString& name, const QString& key);
    // The QR code as a data URL ("2" in dispatch mode).
    void qrPicture(const std::string& dataUrl);
    // The QR page's readings.
    void codeRead(const evolution::TQrCodeLeitura& reading);
    void stateRead(const evolution::TInstanceStatus& status, const std::string& error);
    void accountRead(const evolution::TInstanceDetail& instance, const std::string& error);
    // The not-connected end: `text` is what the person must read (the not-connected
    // message when empty). The program ends after it.
    void ended(const QString& text);
    // The program may end now.
    void finished();

private:
    // What a job hands back to the GUI thread, taken on the worker at its end.
    struct JobEnd {
        evolution::ClientSettings client;
        RetrySummary retries;
    };

    bool startExchange(std::function<void()> job,
                       std::function<void(const std::exception_ptr&)> ended);
    void afterExchange();
    void takeEnd(JobEnd& end) const;
    void takeBack(const evolution::ClientSettings& handed, const JobEnd& end);
    bool startDispatchNow(const std::string& name, const std::string& key);
    // On the worker.
    bool createOnce();
    void checkInstance();
    bool checkForDispatchJob(bool create);
    void attachDeliveries(DispatchHooks& hooks);
    // Whether the client holds the server's global key for the create, asking the person
    // for it in configuration mode when the settings hold none.
    bool globalKeyAtHand(const std::function<std::string()>& askGlobalKey);
    // `send`, and once more when it was refused in the other API version's request schema
    // and the server, asked again, speaks that other version; `note` says how it came
    // about, `advice` what to change when the settings fix the version.
    std::string sendInTheServersLine(const std::function<std::string()>& send, std::string& note,
                                     std::string& advice);

    Settings settings_;
    QStringList arguments_;
    Launch launch_;
    evolution::TApiVaVovazo client_;  // GUI thread only
    // The worker's only: the dispatcher, the receipts, the actions' requests.
    evolution::TApiVaVovazo workerClient_;
    ServerLine serverLine_;  // the worker's only
    RetrySummary retries_;
    TSdm1* dataModule_ = nullptr;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<Deliveries> deliveries_;
    std::shared_ptr<ResendLinks> links_;
    QTimer* timer_ = nullptr;
    // The timer runs from the start, but a tick knows neither the mode nor the instance
    // until the command line is read.
    bool commandLineRead_ = false;
    bool createLeftOutNoted_ = false;  // the log says once per run why there is no create
    // The state the last check found: written on the worker, read once its end is taken in.
    std::string checkedState_;
    bool ending_ = false;    // the not-connected end has been asked for
    bool closing_ = false;   // the program ends once the exchange in hand is done
    bool tickOwed_ = false;  // the timer ticked while a row was in hand
    std::function<void()> pendingWork_;
    // Last: it goes first, so that nothing its job uses is gone while the job runs.
    std::unique_ptr<ExchangeWorker> worker_;
};

}  // namespace app
