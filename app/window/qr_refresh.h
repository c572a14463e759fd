// Keeps the pairing QR code fresh while a person has the QR page in sight: the
// server renews its code about every 20 s and the phone refuses an expired one, so
// the page asks for the current code on that rhythm (each answer's "count" says
// whether it is a new one) and for the connection state every few seconds, until
// the phone has linked, the server has given up, or the time is up. Every question
// goes through the client's worker threads: the window never waits for the server.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>

#include "api/client.h"

class QTimer;

namespace app {

struct QrRefreshTimings {
    int codeEveryMs = 20000;     // how often the server renews its code
    int sameCodeAgainMs = 5000;  // asked again this soon when the code was not renewed yet
    int stateEveryMs = 4000;     // how often the state is asked
    int giveUpAfterMs = 300000;  // no scan in this long: stop asking
};

class QrRefresh : public QObject {
public:
    struct Hooks {
        std::function<bool()> pageInSight;  // configuration mode, window shown, QR page current
        std::function<void()> askCode;      // starts the client's code reading
        std::function<void()> askState;     // starts the client's state reading
        std::function<void(const std::string& dataUrl)> showCode;
        std::function<void()> showNoCodeYet;
        // A code reading failed: the picture shown has expired meanwhile, so it goes.
        std::function<void(const std::string& error)> showCodeFailed;
        // The instance is open: `alreadyOpen` when it was before any code was shown.
        std::function<void(bool alreadyOpen)> linked;
        std::function<void()> gaveUp;
    };

    QrRefresh(Hooks hooks, QObject* parent);

    // The intervals are the server's rhythm, not settings; tests shorten them here.
    void setTimings(const QrRefreshTimings& timings) { timings_ = timings; }
    const QrRefreshTimings& timings() const { return timings_; }

    // A person asked for a code (actions 1 and 2): asks at once, the bounds start afresh.
    void begin();
    // The page came into sight again / went out of it.
    void resume();
    void pause();

    void codeRead(const evolution::TQrCodeLeitura& reading);
    void stateRead(const evolution::TInstanceStatus& status, const std::string& error);

    bool asking() const { return phase_ == Phase::Asking; }
    bool isLinked() const { return phase_ == Phase::Linked; }
    bool gaveUp() const { return phase_ == Phase::GaveUp; }
    int codesShown() const { return codesShown_; }

private:
    enum class Phase { Idle, Asking, Linked, GaveUp };

    void askCodeNow();
    void askStateNow();
    void nextCodeIn(int milliseconds);
    // False (and everything stopped) when the page is out of sight or the time is up.
    bool stillWanted();
    void finish(Phase phase);

    Hooks hooks_;
    QrRefreshTimings timings_;
    Phase phase_ = Phase::Idle;
    QTimer* codeTimer_;
    QTimer* stateTimer_;
    QElapsedTimer begun_;
    QElapsedTimer sinceCodeAnswer_;
    int nextCodeDueMs_ = 0;
    bool codeInFlight_ = false;
    bool stateInFlight_ = false;
    int closedReadings_ = 0;             // state readings in a row that found the instance closed
    static constexpr int kNoCount = -1;  // no code shown, or a server that counts none
    int lastCount_ = kNoCount;
    std::string lastCode_;
    int codesShown_ = 0;
};

}  // namespace app
