// Worker threads whose result is handed to the component's own thread.
// Inside an operation of TApiVaVovazo (this header defines startWorker and startReading):
//
//   startWorker<std::string>(
//       [](const ClientSettings& s) { return fetchSomething(s); },  // worker thread
//       [](TApiVaVovazo& self, const std::string& result) {        // component's thread
//           if (self.OnSomething) self.OnSomething(self, result);
//       });
//
// The work gets a copy of the settings taken at the call, so the host may
// change the component meanwhile. An exception from the work drops the result
// silently; startReading, for a reading whose host must hear of its end either way,
// delivers the failure's text beside an empty result instead, whatever its kind. The delivery is
// queued through the Qt event loop of the thread that constructed the component and is discarded if
// the component is gone by then.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "client.h"
#include "errors.h"

namespace evolution {

class WorkerChannel {
public:
    WorkerChannel();  // on the component's thread
    ~WorkerChannel();
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // From any thread: runs `task` later on the component's thread, unless
    // the channel is closed by then.
    void post(std::function<void()> task);
    // On the component's thread, when the component goes: nothing posted
    // before or after runs.
    void close();

private:
    class Target;  // the object on the component's thread that the event loop wakes
    void runNext();

    // The tasks wait here, under our own lock, and the event loop only carries a
    // wake-up: the hand-over is then visible to thread checkers, which cannot see
    // inside Qt's own locking.
    std::mutex mutex_;
    std::unique_ptr<Target> target_;
    std::deque<std::function<void()>> pending_;
};

namespace detail {
// Runs `task` on a new thread, dropping any exception it throws; counted, and
// joined, by waitForWorkers.
void startThread(std::function<void()> task);
}  // namespace detail

template <class Result>
void TApiVaVovazo::startWorker(std::function<Result(const ClientSettings&)> work,
                               std::function<void(TApiVaVovazo&, const Result&)> deliver) {
    detail::startThread([channel = channel_, self = this, settings = s_, work = std::move(work),
                         deliver = std::move(deliver)] {
        auto result = std::make_shared<const Result>(work(settings));
        channel->post([self, deliver, result] { deliver(*self, *result); });
    });
}

namespace detail {
template <class Result>
struct Reading {
    Result result;
    std::string error;
};
}  // namespace detail

template <class Result>
void TApiVaVovazo::startReading(
    std::function<Result(const ClientSettings&)> work,
    std::function<void(TApiVaVovazo&, const Result&, const std::string& Erro)> deliver) {
    startWorker<detail::Reading<Result>>(
        [work = std::move(work)](const ClientSettings& settings) -> detail::Reading<Result> {
            try {
                return {work(settings), {}};
            } catch (const std::exception& error) {
                // Any failure ends the reading, or the host would wait for it forever.
                return {Result{}, error.what()};
            } catch (...) {
                return {Result{}, "unknown failure"};
            }
        },
        [deliver = std::move(deliver)](TApiVaVovazo& self, const detail::Reading<Result>& reading) {
            deliver(self, reading.result, reading.error);
        });
}

}  // namespace evolution
