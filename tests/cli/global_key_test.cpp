// An operation that takes the server's global key, run without one: a usage error that
// says where the key is given, before any request (never the server's 401).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "cli_harness.h"

namespace cli_test {
namespace {

// The operations that take the global key, as the commands name them.
const char* const kGlobalKeyCommands[] = {
    "criar-instancia",     "alterar-propriedades", "deletar-instancia",     "deslogar-instancia",
    "reiniciar-instancia", "obter-instancias",     "obter-dados-instancia",
};

// The tests share one simulator and its record of requests, and reading the record does not empty
// it. Tests that expect no request therefore have to run before the one that sends some, which
// holds in gtest's default order because that one is declared last. A new test that reaches the
// server belongs after the refusals.
class MissingGlobalKey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = std::make_unique<SimProcess>(SimOptions{"v1", {"cli:open"}, {}});
    }
    static void TearDownTestSuite() { sim_.reset(); }

    // The refusal must name both places where the key can be given, the option and the variable.
    // The empty record proves that the program decided by itself; the text of the command leads
    // each message, since many runs share these checks.
    static void expectRefusedBeforeAnyRequest(const Outcome& outcome, const std::string& what) {
        EXPECT_EQ(outcome.code, 1) << what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("--global-key"), std::string::npos)
            << what << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("EVOLUTION_GLOBAL_KEY"), std::string::npos)
            << what << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find("401"), std::string::npos) << what << ": " << outcome.err;
        EXPECT_TRUE(sim_->requests().empty()) << what << ": nothing reaches the server";
    }

    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(MissingGlobalKey, EachOperationThatTakesItSaysWhereToGiveIt) {
    ASSERT_TRUE(sim_->started());
    // The instance key is present on purpose: the program has a key to send, and must still refuse
    // instead of using it for these operations.
    const Environment instanceKeyOnly = {{"EVOLUTION_INSTANCE_KEY", keyOf("cli")}};
    // The record is checked after every run, so a command that did send a request makes the checks
    // of the commands after it fail as well; the first failure is the one to look at.
    for (const char* command : kGlobalKeyCommands) {
        expectRefusedBeforeAnyRequest(
            runCli(joined(connectionArgs(*sim_, "cli"), {command}), instanceKeyOnly), command);
    }
    // An empty variable is no key either.
    const Environment emptyGlobalKey = {{"EVOLUTION_GLOBAL_KEY", ""},
                                        {"EVOLUTION_INSTANCE_KEY", keyOf("cli")}};
    expectRefusedBeforeAnyRequest(
        runCli(joined(connectionArgs(*sim_, "cli"), {"obter-instancias"}), emptyGlobalKey),
        "empty variable");
}

// No environment is passed, so neither key is set. Unlike the operations above, the report must
// name the instance key's variable as well as the global one.
TEST_F(MissingGlobalKey, TheDeliveriesReportWithNeitherKeySaysWhereToGiveOne) {
    ASSERT_TRUE(sim_->started());
    QTemporaryDir logs;
    // The stream is a temporary, destroyed at the end of the statement, so the log is flushed and
    // closed before the program is started to read it.
    std::ofstream(logs.filePath("vexto-whatsapp.log").toStdString())
        << "2026-12-14T22:10:25.562+00:00\t7\trow\trecord=1\tkind=text\tnumber=5511987654321"
           "\tid=3EB0FF7B549C4A2D6CF9\n";
    const Outcome outcome = runCli(joined(
        connectionArgs(*sim_, "cli"), {"--dialect", "v1", "entregas", logs.path().toStdString()}));
    expectRefusedBeforeAnyRequest(outcome, "entregas");
    EXPECT_NE(outcome.err.find("EVOLUTION_INSTANCE_KEY"), std::string::npos) << outcome.err;
}

// One settings file goes through three runs: creating is refused, the status works with the
// instance key, and creating works once the global key is in the environment. The refusal has to
// come first, while the record is still empty.
TEST_F(MissingGlobalKey, ADeskSettingsFileWithoutItServesTheInstanceOperations) {
    ASSERT_TRUE(sim_->started());
    QTemporaryDir folder;
    const std::string ini = folder.filePath("vexto-whatsapp.ini").toStdString();
    // The file takes the place of the --url and --ca-file options, so the address and the
    // certificate folder have to be those of the running simulator. As above, the temporary stream
    // closes the file before it is read.
    std::ofstream(ini) << "[Evolution]\nEvolutionApiURL=" << sim_->url()
                       << "\nChaveInstanciaPadrao=abcdefghijklmnopqrstuv\nCAFile=" << certsDir()
                       << "/ca.pem\n";
    const Environment instanceKeyOnly = {{"EVOLUTION_INSTANCE_KEY", keyOf("cli")}};
    const std::vector<std::string> fromFile = {"--ini", ini, "--instance", "cli"};
    expectRefusedBeforeAnyRequest(runCli(joined(fromFile, {"criar-instancia"}), instanceKeyOnly),
                                  "from the file");

    const Outcome status = runCli(joined(fromFile, {"status-instancia"}), instanceKeyOnly);
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_FALSE(sim_->requests().empty());
    // A request without the apikey header reads as an empty string and passes; only one that
    // carries the global key fails.
    for (const nlohmann::json& request : sim_->requests()) {
        EXPECT_NE(request["headers"].value("apikey", ""), kGlobalKey) << request.dump();
    }

    // Given in the variable, as support runs it, the same file creates.
    Environment withGlobalKey = instanceKeyOnly;
    // This changes a copy, so instanceKeyOnly keeps its single entry. The instance nova is not
    // among those the simulator started with, which leaves it free to be created.
    withGlobalKey["EVOLUTION_GLOBAL_KEY"] = kGlobalKey;
    const Outcome created =
        runCli(joined({"--ini", ini, "--instance", "nova"}, {"criar-instancia"}), withGlobalKey);
    EXPECT_EQ(created.code, 0) << created.err;
}

}  // namespace
}  // namespace cli_test
