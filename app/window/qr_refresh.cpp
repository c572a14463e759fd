#include "qr_refresh.h"

#include <QTimer>
#include <algorithm>

#include "app/dispatch/connection_watch.h"

namespace app {

namespace {

// The server closes the pairing once its own limit of codes has passed without a scan.
// A link that is being set up also passes through "close" for a moment (the server
// reconnects after the scan), so one reading alone does not end the asking.
constexpr int kClosedReadingsToGiveUp = 2;

}  // namespace

QrRefresh::QrRefresh(Hooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      codeTimer_(new QTimer(this)),
      stateTimer_(new QTimer(this)) {
    codeTimer_->setSingleShot(true);
    connect(codeTimer_, &QTimer::timeout, this, [this] {
        if (!stillWanted()) return;
        // Asking a closed instance for a code would start its pairing again: first the
        // next state reading tells whether the server has given up.
        if (closedReadings_ > 0) {
            codeTimer_->start(timings_.stateEveryMs);
            return;
        }
        askCodeNow();
    });
    connect(stateTimer_, &QTimer::timeout, this, [this] {
        if (stillWanted()) askStateNow();
    });
}

void QrRefresh::begin() {
    phase_ = Phase::Asking;
    begun_.start();
    sinceCodeAnswer_.invalidate();
    nextCodeDueMs_ = 0;
    closedReadings_ = 0;
    lastCount_ = -1;
    lastCode_.clear();
    codesShown_ = 0;
    askCodeNow();
    stateTimer_->start(timings_.stateEveryMs);
}

void QrRefresh::resume() {
    if (!stillWanted()) return;
    if (!stateTimer_->isActive()) stateTimer_->start(timings_.stateEveryMs);
    if (codeInFlight_ || codeTimer_->isActive()) return;
    const qint64 waited = sinceCodeAnswer_.isValid() ? sinceCodeAnswer_.elapsed() : nextCodeDueMs_;
    const int remaining = static_cast<int>(std::max<qint64>(0, nextCodeDueMs_ - waited));
    if (remaining == 0) {
        askCodeNow();
    } else {
        codeTimer_->start(remaining);
    }
}

void QrRefresh::pause() {
    codeTimer_->stop();
    stateTimer_->stop();
}

bool QrRefresh::stillWanted() {
    if (phase_ != Phase::Asking) return false;
    if (begun_.elapsed() >= timings_.giveUpAfterMs) {
        finish(Phase::GaveUp);
        return false;
    }
    if (!hooks_.pageInSight()) {
        pause();
        return false;
    }
    return true;
}

void QrRefresh::askCodeNow() {
    if (codeInFlight_) return;
    codeTimer_->stop();
    codeInFlight_ = true;
    hooks_.askCode();
}

void QrRefresh::askStateNow() {
    if (stateInFlight_) return;
    stateInFlight_ = true;
    hooks_.askState();
}

void QrRefresh::nextCodeIn(int milliseconds) {
    nextCodeDueMs_ = milliseconds;
    sinceCodeAnswer_.start();
    if (stillWanted()) codeTimer_->start(milliseconds);
}

void QrRefresh::codeRead(const evolution::TQrCodeLeitura& reading) {
    codeInFlight_ = false;
    if (phase_ != Phase::Asking) return;
    if (stateIsOpen(reading.State)) {
        finish(Phase::Linked);
        return;
    }
    if (!reading.Erro.empty()) {
        // The code shown is the one this reading should have renewed: the phone would
        // refuse it. Whatever comes next is shown, the same code included.
        lastCount_ = kNoCount;
        lastCode_.clear();
        hooks_.showCodeFailed(reading.Erro);
        nextCodeIn(timings_.sameCodeAgainMs);
        return;
    }
    if (reading.Base64.empty()) {
        hooks_.showNoCodeYet();
        nextCodeIn(timings_.sameCodeAgainMs);
        return;
    }
    // The count tells a renewed code; a server that sends none is judged by the code.
    const bool renewed =
        reading.Count >= 0 ? reading.Count != lastCount_ : reading.Base64 != lastCode_;
    if (!renewed) {
        nextCodeIn(timings_.sameCodeAgainMs);
        return;
    }
    lastCount_ = reading.Count;
    lastCode_ = reading.Base64;
    ++codesShown_;
    closedReadings_ = 0;  // a new code: the server is still pairing
    hooks_.showCode(reading.Base64);
    nextCodeIn(timings_.codeEveryMs);
}

void QrRefresh::stateRead(const evolution::TInstanceStatus& status, const std::string& error) {
    stateInFlight_ = false;
    if (phase_ != Phase::Asking || !error.empty()) return;
    if (stateIsOpen(status.State)) {
        finish(Phase::Linked);
        return;
    }
    // Only a pairing that has shown codes can have been given up.
    const bool closed = status.State == "close" && codesShown_ > 0;
    closedReadings_ = closed ? closedReadings_ + 1 : 0;
    if (closedReadings_ >= kClosedReadingsToGiveUp) finish(Phase::GaveUp);
}

void QrRefresh::finish(Phase phase) {
    const bool alreadyOpen = codesShown_ == 0;
    phase_ = phase;
    pause();
    if (phase == Phase::Linked) hooks_.linked(alreadyOpen);
    if (phase == Phase::GaveUp) hooks_.gaveUp();
}

}  // namespace app
