/*
 * Runs one blocking status poll at a time on a worker thread and hands its answer back through a
 * state guarded by one mutex. start() places a job, serve() takes it, runs it with the lock
 * released and stores the answer, and take() collects that answer and frees the slot for the next
 * start(). One condition variable carries the news in both directions, so each wait tests its own
 * predicate.
 */
#include "receipt_poller.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "app/texts/log_texts.h"

namespace app {
namespace {

constexpr auto kLongestWaitAtTheEnd = std::chrono::seconds(2);

// Shared with the thread, which may outlive the poller by the end of its poll.
struct PollState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<std::string, StatusPoll>> job;
    std::optional<std::pair<std::string, StatusAnswer>> answer;
    bool out = false;  // a poll started and not taken yet
    bool stop = false;
    bool ended = false;
};

void serve(const std::shared_ptr<PollState>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->stop || state->job.has_value(); });
        // Stop is tested before the job, so a job placed but not yet taken up is dropped when the
        // poller is destroyed.
        if (state->stop) break;
        // Moved into locals before the lock is released: a slow poll then blocks neither start()
        // nor take().
        auto [id, poll] = std::move(*state->job);
        state->job.reset();
        lock.unlock();
        StatusAnswer answer;
        try {
            answer = poll(id);
        } catch (const std::exception& failure) {
            answer.error = failure.what();
        } catch (...) {
            answer.error = texto::kConsultaFalhou;
        }
        lock.lock();
        // No unread answer can be overwritten here, because `out` stays true until take() and
        // start() refuses meanwhile.
        state->answer = std::make_pair(std::move(id), std::move(answer));
        state->changed.notify_all();
    }
    state->ended = true;
    state->changed.notify_all();
}

class ThreadPoller : public ReceiptPoller {
public:
    ~ThreadPoller() override {
        if (!thread_.joinable()) return;
        std::unique_lock lock(state_->mutex);
        state_->stop = true;
        state_->changed.notify_all();
        // A poll out (a server answering late) ends by itself within its own time-outs.
        if (state_->changed.wait_for(lock, kLongestWaitAtTheEnd, [&] { return state_->ended; })) {
            lock.unlock();
            thread_.join();
        } else {
            // Released before detaching, since the thread needs this mutex to store its answer and
            // finish.
            lock.unlock();
            thread_.detach();
        }
    }

    bool start(const std::string& messageId, StatusPoll poll) override {
        std::lock_guard lock(state_->mutex);
        if (state_->out) return false;
        // The thread gets its own copy of the shared_ptr, which keeps the state alive after a
        // detach.
        if (!thread_.joinable()) thread_ = std::thread(serve, state_);
        state_->out = true;
        state_->job = std::make_pair(messageId, std::move(poll));
        state_->changed.notify_all();
        return true;
    }

    std::optional<std::pair<std::string, StatusAnswer>> take() override {
        std::lock_guard lock(state_->mutex);
        if (!state_->answer) return std::nullopt;
        auto answer = std::move(state_->answer);
        state_->answer.reset();
        state_->out = false;
        return answer;
    }

    bool waitForAnswer(std::chrono::milliseconds limit) override {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit, [&] { return state_->answer.has_value(); });
    }

private:
    std::shared_ptr<PollState> state_ = std::make_shared<PollState>();
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ReceiptPoller> pollOnAThreadOfItsOwn() { return std::make_unique<ThreadPoller>(); }

}  // namespace app
