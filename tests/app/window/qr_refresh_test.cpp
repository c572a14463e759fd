// The rhythm of the QR page's questions, on its own: what each answer leads to.
// The timers are set long, so only the answers given here move it.
#include "app/window/qr_refresh.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

struct Seen {
    int codesAsked = 0;
    int statesAsked = 0;
    std::vector<std::string> shown;
    int noCode = 0;
    std::vector<std::string> failed;
    std::vector<bool> linked;  // alreadyOpen of each
    int gaveUp = 0;
    bool inSight = true;
};

app::QrRefresh::Hooks hooksInto(Seen& seen) {
    app::QrRefresh::Hooks hooks;
    hooks.pageInSight = [&] { return seen.inSight; };
    hooks.askCode = [&] { ++seen.codesAsked; };
    hooks.askState = [&] { ++seen.statesAsked; };
    hooks.showCode = [&](const std::string& code) { seen.shown.push_back(code); };
    hooks.showNoCodeYet = [&] { ++seen.noCode; };
    hooks.showCodeFailed = [&](const std::string& error) { seen.failed.push_back(error); };
    hooks.linked = [&](bool alreadyOpen) { seen.linked.push_back(alreadyOpen); };
    hooks.gaveUp = [&] { ++seen.gaveUp; };
    return hooks;
}

app::QrRefreshTimings slow() {
    app::QrRefreshTimings t;
    t.codeEveryMs = t.sameCodeAgainMs = t.stateEveryMs = 600000;
    return t;
}

evolution::TQrCodeLeitura code(const std::string& base64, int count) {
    evolution::TQrCodeLeitura reading;
    reading.Base64 = base64;
    reading.Count = count;
    return reading;
}

evolution::TInstanceStatus state(const char* word) { return {"loja", word}; }

class QrRefreshRhythm : public ::testing::Test {
protected:
    QrRefreshRhythm() { refresh.setTimings(slow()); }
    Seen seen;
    app::QrRefresh refresh{hooksInto(seen), nullptr};
};

TEST_F(QrRefreshRhythm, ACodeIsShownOncePerCount) {
    refresh.begin();
    EXPECT_EQ(seen.codesAsked, 1) << "asked at once";
    refresh.codeRead(code("A", 1));
    refresh.codeRead(code("A", 1));  // not renewed yet
    refresh.codeRead(code("B", 2));
    refresh.codeRead(code("C", 1));  // a count that went back is a new code too
    EXPECT_EQ(seen.shown, (std::vector<std::string>{"A", "B", "C"}));
    refresh.codeRead(code("", 0));
    EXPECT_EQ(seen.noCode, 1);
    EXPECT_TRUE(refresh.asking());
}

TEST_F(QrRefreshRhythm, OneClosedReadingIsNotTheEnd) {
    refresh.begin();
    refresh.stateRead(state("close"), {});
    refresh.stateRead(state("close"), {});
    EXPECT_TRUE(refresh.asking()) << "no code was shown: the pairing has not started";
    refresh.codeRead(code("A", 1));
    refresh.stateRead(state("close"), {});  // the server reconnecting after a scan
    refresh.stateRead(state("connecting"), {});
    refresh.stateRead(state("close"), {});
    EXPECT_TRUE(refresh.asking());
    refresh.stateRead(state("close"), {});
    EXPECT_TRUE(refresh.gaveUp());
    EXPECT_EQ(seen.gaveUp, 1);
    refresh.codeRead(code("B", 2));  // a late answer changes nothing
    EXPECT_EQ(seen.shown.size(), 1u);
}

TEST_F(QrRefreshRhythm, OpenEndsTheAskingAndSaysWhetherItWasOpenBefore) {
    const struct {
        const char* what;
        bool codeFirst;
        bool byState;
        bool alreadyOpen;
    } cases[] = {
        {"the state turns open after a code", true, true, false},
        {"the code request finds it open", false, false, true},
        {"the state finds it open before any code", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.linked.clear();
        refresh.begin();
        if (c.codeFirst) refresh.codeRead(code("A", 1));
        if (c.byState) {
            refresh.stateRead(state("open"), {});
        } else {
            evolution::TQrCodeLeitura open;
            open.State = "open";
            refresh.codeRead(open);
        }
        EXPECT_TRUE(refresh.isLinked());
        EXPECT_EQ(seen.linked, std::vector<bool>{c.alreadyOpen});
    }
}

// A failed code reading says so and drops the expired picture: the next code is shown,
// also when it is the same one again. A failed state reading changes nothing.
TEST_F(QrRefreshRhythm, AFailedCodeReadingSaysSoAndTheNextCodeIsShownAgain) {
    refresh.begin();
    refresh.codeRead(code("A", 1));
    evolution::TQrCodeLeitura failed;
    failed.Erro = "HTTP/1.1 500";
    refresh.codeRead(failed);
    refresh.stateRead({}, "HTTP/1.1 500");
    EXPECT_TRUE(refresh.asking());
    EXPECT_EQ(seen.failed, std::vector<std::string>{"HTTP/1.1 500"});
    refresh.codeRead(code("A", 1));
    EXPECT_EQ(seen.shown, (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(seen.noCode, 0);
}

TEST_F(QrRefreshRhythm, OutOfSightNothingIsAsked) {
    app::QrRefreshTimings quick;
    quick.codeEveryMs = quick.sameCodeAgainMs = quick.stateEveryMs = 10;
    refresh.setTimings(quick);
    refresh.begin();
    refresh.codeRead(code("A", 1));
    seen.inSight = false;
    const int codes = seen.codesAsked;
    const int states = seen.statesAsked;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(seen.codesAsked, codes);
    EXPECT_LE(seen.statesAsked, states + 1) << "at most the tick that found it out of sight";
    seen.inSight = true;
    refresh.resume();
    clock.restart();
    while (seen.codesAsked == codes && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(seen.codesAsked, codes) << "back in sight, the asking goes on";
}

}  // namespace
