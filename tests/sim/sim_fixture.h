// A simulator running in-process for one test, with two open instances and the test
// certificates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "evolution_sim/simulator.h"
#include "https_client.h"

namespace evolution_sim {
// Names the dialect in test names and failure messages.
inline void PrintTo(Dialect dialect, std::ostream* os) {
    *os << (dialect == Dialect::v1 ? "v1" : "v2");
}
}  // namespace evolution_sim

namespace sim_test {

inline const std::string kGlobalKey = "0123456789abcdef0123456789abcdef";
inline const std::string kTarvoKey = "TARVO-KEY-1";
inline const std::string kOtherKey = "OUTRA-KEY-2";

// The folder the make_test_certs fixture fills; fails the test when it is not set.
std::string certs_dir();

class SimTest : public ::testing::Test {
protected:
    // Starts the simulator in this dialect; more options may be set through `adjust`.
    void start(evolution_sim::Dialect dialect,
               const std::function<void(evolution_sim::Options&)>& adjust = {});
    void TearDown() override;

    Answer send(Call request) const;
    Answer get(const std::string& path, const std::string& key) const;
    Answer post(const std::string& path, const std::string& key, const std::string& body) const;
    Answer post_json(const std::string& path, const std::string& key,
                     const nlohmann::json& body) const;

    std::unique_ptr<evolution_sim::Simulator> sim;
    int port = 0;
};

// Runs the same test body in both dialects.
class BothDialects : public SimTest, public ::testing::WithParamInterface<evolution_sim::Dialect> {
protected:
    void SetUp() override { start(GetParam()); }
    bool v1() const { return GetParam() == evolution_sim::Dialect::v1; }
};

std::string dialect_name(const ::testing::TestParamInfo<evolution_sim::Dialect>& info);

}  // namespace sim_test
