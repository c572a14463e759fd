// Every request but the control routes is recorded, in the file and in memory, before it is
// answered, whatever the answer turns out to be.
#include <gtest/gtest.h>

#include <fstream>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using nlohmann::json;

// Runs a v1 simulator that records into a file of its own for each test, so the file can be
// compared with what was sent and with the list in memory.
class Recording : public SimTest {
protected:
    void SetUp() override {
        file = ::testing::TempDir() + "sim-record-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
        // Recording appends to an existing file, so leftovers of an aborted run have to go before
        // the start.
        std::remove(file.c_str());
        start(evolution_sim::Dialect::v1,
              [this](evolution_sim::Options& o) { o.record_file = file; });
    }
    void TearDown() override {
        // The simulator is stopped first, so that nothing is still writing when the file is
        // removed.
        SimTest::TearDown();
        std::remove(file.c_str());
    }

    // Reads the file while the simulator is still running, so a line counts only if it has reached
    // the file by the time the answer has come back.
    std::vector<std::string> lines() const {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::string file;
};

TEST_F(Recording, EachRequestIsOneJsonLine) {
    // The raw string keeps the backslashes, so the body holds the escapes \" and \n and \/ as
    // typed. Parsing and dumping it again would turn \/ into /, so only a body recorded as plain
    // text compares equal.
    const std::string body =
        R"({"number":"5511987654321","textMessage":{"text":"Olá \"cliente\"\n\/ ação"},)"
        R"("options":{"delay":1200}})";
    post("/message/sendText/tarvo?x=1&y=%20", kTarvoKey, body);
    get("/group/fetchAllGroups/tarvo?getParticipants=false", "");  // refused: still recorded
    send(Call{"PUT", "/instance/restart/tarvo", kGlobalKey, "", true});
    get("/_sim/requests", kGlobalKey);  // control: not recorded

    const auto recorded = lines();
    ASSERT_EQ(recorded.size(), 3u);
    // Checked on the text because json sorts its keys when parsing, which would hide the order in
    // the line.
    for (const auto& line : recorded) EXPECT_TRUE(line.starts_with(R"({"method":")")) << line;

    const json first = json::parse(recorded[0]);
    EXPECT_EQ(first["method"], "POST");
    EXPECT_EQ(first["path"], "/message/sendText/tarvo?x=1&y=%20");
    EXPECT_EQ(first["body"], body);
    EXPECT_EQ(first["headers"]["apikey"], kTarvoKey);
    EXPECT_EQ(first["headers"]["content-type"], "application/json");
    for (const auto& [name, value] : first["headers"].items()) {
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) {
            return c >= 'A' && c <= 'Z';
        })) << name;
        EXPECT_NE(name, "remote_addr");
    }
    const json second = json::parse(recorded[1]);
    EXPECT_EQ(second["path"], "/group/fetchAllGroups/tarvo?getParticipants=false");
    EXPECT_FALSE(second["headers"].contains("apikey"));
    EXPECT_EQ(json::parse(recorded[2])["method"], "PUT");
}

TEST_F(Recording, TheControlRouteAndTheLibrarySeeTheSameList) {
    post("/message/sendText/tarvo", kTarvoKey, "not json at all");
    post_json("/_sim/fault", kGlobalKey,
              json{{"path", "/instance/connect/tarvo"}, {"kind", "close"}});
    get("/instance/connect/tarvo", kTarvoKey);  // cut short, but recorded first

    json from_file = json::array();
    for (const auto& line : lines()) from_file.push_back(json::parse(line));
    const json from_route = get("/_sim/requests", kGlobalKey).json();
    EXPECT_EQ(from_route, from_file);
    // Dumping and parsing again gives the same json type as from_file, whatever type requests()
    // returns.
    EXPECT_EQ(json::parse(sim->requests().dump()), from_file);
    ASSERT_EQ(from_file.size(), 2u);
    EXPECT_EQ(from_file[0]["body"], "not json at all");
    EXPECT_EQ(from_file[1]["path"], "/instance/connect/tarvo");

    EXPECT_EQ(send(Call{"DELETE", "/_sim/requests", kGlobalKey, "", true}).status, 200);
    EXPECT_EQ(get("/_sim/requests", kGlobalKey).json(), json::array());
    EXPECT_EQ(lines().size(), 2u);  // the file keeps everything
}

TEST_F(Recording, AnExistingFileIsAppendedTo) {
    get("/", "");
    // start() builds the new simulator before it replaces the old one, so without this reset both
    // would exist at once with the same record file.
    sim.reset();
    start(evolution_sim::Dialect::v2, [this](evolution_sim::Options& o) { o.record_file = file; });
    get("/", "");
    EXPECT_EQ(lines().size(), 2u);
}

}  // namespace
}  // namespace sim_test
