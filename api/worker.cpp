#include "worker.h"

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <thread>

namespace evolution {

namespace {

struct WorkerCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

WorkerCount& workerCount() {
    // Never destroyed: a detached worker may still finish during exit.
    static auto* count = new WorkerCount;
    return *count;
}

}  // namespace

WorkerChannel::WorkerChannel() : target_(std::make_unique<QObject>()) {}

WorkerChannel::~WorkerChannel() { close(); }

void WorkerChannel::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_.get(), std::move(task), Qt::QueuedConnection);
}

void WorkerChannel::close() {
    std::unique_ptr<QObject> doomed;
    {
        const std::lock_guard lock(mutex_);
        doomed = std::move(target_);
    }
    // Destroying the target discards the deliveries still queued for it.
}

namespace detail {

void startThread(std::function<void()> task) {
    WorkerCount& count = workerCount();
    {
        const std::lock_guard lock(count.mutex);
        ++count.running;
    }
    try {
        std::thread([task = std::move(task)]() mutable {
            try {
                task();
            } catch (...) {
                // A failed worker reports nothing, by design of its operations.
            }
            task = nullptr;  // release what the work captured before counting down
            WorkerCount& c = workerCount();
            const std::lock_guard lock(c.mutex);
            if (--c.running == 0) c.idle.notify_all();
        }).detach();
    } catch (...) {
        const std::lock_guard lock(count.mutex);
        --count.running;
        throw;
    }
}

}  // namespace detail

bool waitForWorkers(std::chrono::milliseconds limit) {
    WorkerCount& count = workerCount();
    std::unique_lock lock(count.mutex);
    return count.idle.wait_for(lock, limit, [&] { return count.running == 0; });
}

}  // namespace evolution
