// Where status polls run: on a thread of their own, so a server that answers them late
// never holds a queue row, nor the window. One poll at a time; its answer waits here until
// the record's writer takes it, so the record keeps one writer.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "receipt_follower.h"

namespace app {

class ReceiptPoller {
public:
    virtual ~ReceiptPoller() = default;
    // Starts poll(messageId); refused (false) while another poll is out or unanswered.
    virtual bool start(const std::string& messageId, StatusPoll poll) = 0;
    // The answer of the poll, once it has come; taken once.
    virtual std::optional<std::pair<std::string, StatusAnswer>> take() = 0;
    // Waits at most `limit` for an answer to take; true when there is one.
    virtual bool waitForAnswer(std::chrono::milliseconds limit) = 0;
};

// The poller of the program: one thread, started at the first poll. Destroyed while a poll
// is out, it waits a moment for it and then leaves it to end by itself (its answer unread).
std::unique_ptr<ReceiptPoller> pollOnAThreadOfItsOwn();

}  // namespace app
