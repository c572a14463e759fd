#include "worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <list>
#include <thread>

namespace evolution {

namespace {

// A worker counts itself out after its work, but its thread still has last
// steps to run (the TLS library's per-thread cleanup), so the threads are kept
// and joined rather than detached: waitForWorkers returns only when they are gone.
struct WorkerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct WorkerCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::list<WorkerThread> threads;
};

// Threads whose work has ended, taken out of the list to be joined without the lock.
std::list<WorkerThread> takeFinished(WorkerCount& count) {
    std::list<WorkerThread> finished;
    for (auto it = count.threads.begin(); it != count.threads.end();) {
        auto next = std::next(it);
        if (it->done->load()) finished.splice(finished.end(), count.threads, it);
        it = next;
    }
    return finished;
}

void join(std::list<WorkerThread>& threads) {
    for (WorkerThread& t : threads) t.thread.join();
}

WorkerCount& workerCount() {
    // Never destroyed: a detached worker may still finish during exit.
    static auto* count = new WorkerCount;
    return *count;
}

// The wake-up that makes the component's thread run the next delivery.
const QEvent::Type kTaskReady = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

class WorkerChannel::Target : public QObject {
public:
    explicit Target(WorkerChannel& channel) : channel_(channel) {}

protected:
    // Only wake-ups are posted here; the event itself carries nothing.
    void customEvent(QEvent*) override { channel_.runNext(); }

private:
    WorkerChannel& channel_;
};

WorkerChannel::WorkerChannel() : target_(std::make_unique<Target>(*this)) {}

WorkerChannel::~WorkerChannel() { close(); }

void WorkerChannel::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (!target_) return;
    pending_.push_back(std::move(task));
    QCoreApplication::postEvent(target_.get(), new QEvent(kTaskReady));
}

void WorkerChannel::runNext() {
    std::function<void()> task;
    {
        const std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        task = std::move(pending_.front());
        pending_.pop_front();
    }
    task();
}

void WorkerChannel::close() {
    std::unique_ptr<Target> doomed;
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(mutex_);
        doomed = std::move(target_);
        dropped.swap(pending_);
    }
    // Destroying the target discards the wake-ups still queued for it.
}

namespace detail {

void startThread(std::function<void()> task) {
    WorkerCount& count = workerCount();
    std::list<WorkerThread> finished;
    std::list<WorkerThread> started(1);
    auto done = started.front().done;
    {
        const std::lock_guard lock(count.mutex);
        finished = takeFinished(count);
        ++count.running;
    }
    join(finished);
    try {
        started.front().thread = std::thread([task = std::move(task), done]() mutable {
            try {
                task();
            } catch (...) {
                // A failed worker reports nothing, by design of its operations.
            }
            task = nullptr;  // release what the work captured before counting down
            WorkerCount& c = workerCount();
            const std::lock_guard lock(c.mutex);
            done->store(true);
            if (--c.running == 0) c.idle.notify_all();
        });
    } catch (...) {
        const std::lock_guard lock(count.mutex);
        --count.running;
        throw;
    }
    const std::lock_guard lock(count.mutex);
    count.threads.splice(count.threads.end(), started);
}

}  // namespace detail

bool waitForWorkers(std::chrono::milliseconds limit) {
    WorkerCount& count = workerCount();
    std::list<WorkerThread> finished;
    bool idle = false;
    {
        std::unique_lock lock(count.mutex);
        idle = count.idle.wait_for(lock, limit, [&] { return count.running == 0; });
        finished = takeFinished(count);
    }
    join(finished);
    return idle;
}

}  // namespace evolution
