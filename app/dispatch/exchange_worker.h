// The one thread where exchanges with the server and the waits after a row run, so that
// the GUI thread never blocks on them. Jobs run one at a time: while one is in hand no
// other starts, which is what keeps a second row (or a tick) out of the middle of a row.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace evolution {
class WorkerChannel;
}

namespace app {

class ExchangeWorker {
public:
    using Job = std::function<void()>;
    // Runs on the GUI thread once the job has ended, with what it threw (or null).
    using Done = std::function<void(std::exception_ptr failure)>;

    // Made on the GUI thread, which hears of each job's end through its
    // event loop.
    ExchangeWorker();
    // Cuts the waits short and joins the job in hand.
    ~ExchangeWorker();
    ExchangeWorker(const ExchangeWorker&) = delete;
    ExchangeWorker& operator=(const ExchangeWorker&) = delete;

    // On the GUI thread: false (and nothing starts) while a job is in hand, or its end
    // has not yet been heard, or the worker is stopping.
    bool start(Job job, Done done);
    // On the GUI thread: a job started whose end has not been heard yet.
    bool busy() const { return busy_; }

    // On the worker, inside a job: waits `milliseconds`, less when the worker is stopping.
    void pause(int milliseconds);
    // From any thread: runs `task` later on the GUI thread (what a job tells the window).
    void postToGuiThread(std::function<void()> task);

    // No further job starts; the waits of the one in hand are cut short. What it does
    // with the server runs to its end (the journal keeps every step of a row).
    void stop();
    // Waits until the job in hand has ended; its end is then never heard. Stops first.
    void join();

private:
    void run();

    // The ends reach the GUI thread through it: held under its own lock, so that the hand-over is
    // one that thread checkers see.
    std::unique_ptr<evolution::WorkerChannel> guiThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Job job_;
    Done done_;
    bool stopping_ = false;
    bool running_ = false;  // a job is on the worker (guarded by mutex_)
    bool busy_ = false;     // GUI thread only
    std::thread thread_;
};

}  // namespace app
