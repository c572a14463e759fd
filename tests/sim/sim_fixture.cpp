/*
 * Starts the in-process simulator for the tests built on SimTest and sends them their requests.
 * start() fills the options, lets the test adjust them and keeps the port the simulator reports;
 * it has to run before any request, since port is 0 until then. The get and post helpers all end
 * in send(), which calls that port with the test CA file.
 */
#include "sim_fixture.h"

#include <cstdlib>

namespace sim_test {

std::string certs_dir() {
    const char* dir = std::getenv("VEXTO_TEST_CERTS");
    if (dir == nullptr || *dir == '\0') {
        // This does not end the test; the path returned next makes the later use of the
        // certificates fail.
        ADD_FAILURE() << "VEXTO_TEST_CERTS is not set";
        return "/nonexistent";
    }
    return dir;
}

void SimTest::start(evolution_sim::Dialect dialect,
                    const std::function<void(evolution_sim::Options&)>& adjust) {
    const std::string dir = certs_dir();
    evolution_sim::Options options;
    options.cert_file = dir + "/server.pem";
    options.key_file = dir + "/server.key";
    options.dialect = dialect;
    options.global_key = kGlobalKey;
    options.instances = {{"tarvo", kTarvoKey, "open"}, {"outra", kOtherKey, "open"}};
    // Runs last, so a test can override any of the defaults above.
    if (adjust) adjust(options);
    sim = std::make_unique<evolution_sim::Simulator>(std::move(options));
    port = sim->start(0);
}

void SimTest::TearDown() {
    // sim is null when the test never got as far as creating it.
    if (sim) sim->stop();
}

Answer SimTest::send(Call request) const { return call(certs_dir() + "/ca.pem", port, request); }

Answer SimTest::get(const std::string& path, const std::string& key) const {
    return send(Call{"GET", path, key, "", true});
}

Answer SimTest::post(const std::string& path, const std::string& key,
                     const std::string& body) const {
    return send(Call{"POST", path, key, body, true});
}

Answer SimTest::post_json(const std::string& path, const std::string& key,
                          const nlohmann::json& body) const {
    return post(path, key, body.dump());
}

std::string dialect_name(const ::testing::TestParamInfo<evolution_sim::Dialect>& info) {
    return info.param == evolution_sim::Dialect::v1 ? "v1" : "v2";
}

// Every TEST_P of BothDialects, in whichever file, runs once per dialect.
INSTANTIATE_TEST_SUITE_P(Sim, BothDialects,
                         ::testing::Values(evolution_sim::Dialect::v1, evolution_sim::Dialect::v2),
                         dialect_name);

}  // namespace sim_test
