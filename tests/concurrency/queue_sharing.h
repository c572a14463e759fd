// What the queue-sharing tests have in common: numbered text rows, what the server
// received, a background appender playing the business application, and a fixture with
// the simulator and a program folder.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"

namespace sharing {

// The shop's instance, open, in continuous dispatch.
extern const QStringList kContinuous;

std::string textOf(int index);
nlohmann::json queuedText(int index);

// The texts of the sends, in the order the server received them.
std::vector<std::string> sentTexts(const e2e::Simulator& simulator);
std::vector<std::string> expectedTexts(int count);

// Every row of the dump is marked sent, and holds what was queued, in order.
void expectAllMarkedSent(const nlohmann::json& dump, int count);

// A background process appending rows to the queue in bursts, as the business
// application does while the program runs. With a `headerLockScheme` ("vfp", "foxpro",
// "clipper") each burst is appended under that engine's header lock, taken without
// waiting: the appender fails if someone else holds it at that moment.
class Appender {
public:
    Appender(const QString& table, const QString& folder, int rows, int burst,
             const QString& headerLockScheme = {});
    ~Appender();
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    // Polled: nothing else runs this process's events.
    bool finished();
    bool succeeded();
    std::string errors();

private:
    QProcess process_;
};

class QueueSharing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator.started()); }

    // Ticks as fast as the program allows, without the wait after each row.
    void dispatchFast() {
        folder.intervalMs = 5;
        folder.waitMs = 0;
    }

    // The business application appends `rows` in bursts of `burst` while we dispatch, under
    // the header lock of `headerLockScheme` if given: each row goes out once, in order.
    void expectRowsAppendedDuringDispatchSentOnceInOrder(int rows, int burst,
                                                         const QString& headerLockScheme = {});
    // Another program holds row 1 of two where an engine of `scheme` locks it: row 2 goes
    // out while it does, row 1 once it lets go.
    void expectALockedRowLeftPendingThenSent(const QString& scheme);

    e2e::Simulator simulator{{e2e::kShopOpen}};
    e2e::ProgramFolder folder{simulator};
};

}  // namespace sharing
