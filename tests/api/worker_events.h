// Events of worker operations as a test sees them: recorded with the thread
// they ran on, and delivered by running this thread's Qt event loop.
//
//   WorkerEvents<TGrupos> events;
//   t.api.OnObterGrupos = events.handler(t.api);
//   t.api.ObterGrupos();
//   deliverQueued();                         // workers done, queue run
//   ASSERT_EQ(events.values.size(), 1u);
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "client.h"

namespace evolution::testing {

// Waits for every worker to end, then runs what they queued for this thread.
inline void deliverQueued() {
    ASSERT_TRUE(waitForWorkers(std::chrono::seconds(5))) << "a worker did not finish";
    QCoreApplication::processEvents();
}

template <class Value>
struct WorkerEvents {
    std::vector<Value> values;
    std::vector<std::thread::id> threads;

    std::function<void(TApiVaVovazo&, const Value&)> handler(TApiVaVovazo& api) {
        return [this, &api](TApiVaVovazo& sender, const Value& value) {
            EXPECT_EQ(&sender, &api);
            values.push_back(value);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

}  // namespace evolution::testing
