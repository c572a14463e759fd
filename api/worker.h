// Worker threads whose result is handed to the component's own thread.
// Inside an operation of TApiVaVovazo (this header defines startWorker):
//
//   startWorker<std::string>(
//       [](const ClientSettings& s) { return fetchSomething(s); },  // worker thread
//       [](TApiVaVovazo& self, const std::string& result) {        // component's thread
//           if (self.OnSomething) self.OnSomething(self, result);
//       });
//
// The work gets a copy of the settings taken at the call, so the host may
// change the component meanwhile. An exception from the work drops the result
// silently. The delivery is queued through the Qt event loop of the thread that
// constructed the component and is discarded if the component is gone by then.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "client.h"

class QObject;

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
    std::mutex mutex_;
    std::unique_ptr<QObject> target_;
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

}  // namespace evolution
