#include "exchange_worker.h"

#include <chrono>

#include "api/worker.h"

namespace app {

ExchangeWorker::ExchangeWorker()
    : guiThread_(std::make_unique<evolution::WorkerChannel>()), thread_([this] { run(); }) {}

ExchangeWorker::~ExchangeWorker() { join(); }

bool ExchangeWorker::start(Job job, Done done) {
    if (busy_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        job_ = std::move(job);
        done_ = std::move(done);
        running_ = true;
    }
    busy_ = true;
    changed_.notify_all();
    return true;
}

void ExchangeWorker::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void ExchangeWorker::postToGuiThread(std::function<void()> task) {
    guiThread_->post(std::move(task));
}

void ExchangeWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void ExchangeWorker::join() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void ExchangeWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return running_ || stopping_; });
        if (!running_) return;  // stopping with nothing in hand
        Job job = std::move(job_);
        Done done = std::move(done_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Free before the GUI thread hears of the end: from then on it may start the next.
        lock.lock();
        running_ = false;
        const bool stopping = stopping_;
        lock.unlock();
        // Heard on the GUI thread; dropped when the worker goes first.
        guiThread_->post([this, done = std::move(done), failure] {
            busy_ = false;
            if (done) done(failure);
        });
        if (stopping) return;
        lock.lock();
    }
}

}  // namespace app
