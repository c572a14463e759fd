// Each kind of failure ends the program with its own exit code, one line on
// stderr naming the kind, and nothing on stdout.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "cli_harness.h"

namespace cli_test {
namespace {

// The text is used twice: the fault for instance failing serves it, and the error_status case
// turns it into the pattern expected on stderr, so an edit here keeps both in step. That case
// escapes only braces and square brackets; any other regex operator added to this body would have
// to be escaped there too.
const std::string kErrorBody =
    R"({"status":500,"error":"Internal Server Error","response":{"message":"boom"}})";

// One fault per instance, so that a single simulator serves every case.
std::string faults() {
    // A case picks its fault through its instance, the last part of the path. The instance failing
    // has two entries on different paths, which is how error_status and worker_failed share it and
    // still expect codes 3 and 6. The 4000 ms delay has to stay above the one second that too_slow
    // passes to --timeout.
    nlohmann::json list = nlohmann::json::array({
        {{"path", "/instance/connectionState/broken"}, {"kind", "close"}},
        {{"path", "/instance/connectionState/failing"},
         {"kind", "status"},
         {"status", 500},
         {"body", kErrorBody}},
        {{"path", "/instance/connectionState/wrongtype"}, {"kind", "wrongtype"}},
        {{"path", "/instance/connectionState/empty"},
         {"kind", "status"},
         {"status", 200},
         {"body", "{}"}},
        {{"path", "/instance/connectionState/slow"}, {"kind", "delay"}, {"delayMs", 4000}},
        {{"path", "/group/fetchAllGroups/failing"}, {"kind", "status"}, {"status", 500}},
        {{"path", "/message/sendText/echo"},
         {"kind", "status"},
         {"status", 401},
         {"body", "bad keys " + kGlobalKey + " " + keyOf("echo")}},
    });
    return list.dump();
}

// One row per failure: the arguments are added after the connection options for the instance, and
// the program must end with the code. The trusted member comes last with a default, so that only
// the certificate case has to spell it out.
struct FailureCase {
    std::string label;
    std::string instance;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> err;  // patterns found in stderr
    bool trusted = true;           // --ca-file given
};

// The table is built on the first call and lives until the program ends, so the reference that a
// test takes to its row stays valid.
const std::vector<FailureCase>& cases() {
    static const std::vector<FailureCase> table = {
        {"answer_cut_short",
         "broken",
         {"status-instancia"},
         2,
         {"^vexto-evolution: Falha de comunicação com o servidor: .+\n$"}},
        {"untrusted_certificate",
         "cli",
         {"status-instancia"},
         2,
         // A fault of the settings, in words: no CA file given names the server's authority
         // (on Windows the test's settings name another CA's file).
         {"^vexto-evolution: configuração: o certificado do servidor .* (não é de uma "
          "autoridade em que este computador confia|não foi emitido pela autoridade do "
          "arquivo)"},
         false},
        {"too_slow",
         "slow",
         {"--timeout", "1", "status-instancia"},
         2,
         {"^vexto-evolution: Falha de comunicação com o servidor: "}},
        {"error_status",
         "failing",
         {"status-instancia"},
         3,
         {"^vexto-evolution: recusa do servidor: HTTP/1.1 500[^\n]*\n" +
          std::regex_replace(kErrorBody, std::regex(R"([{}\[\]])"), R"(\$&)") + "\n$"}},
        {"wrong_json_type",
         "wrongtype",
         {"status-instancia"},
         4,
         {"^vexto-evolution: resposta inesperada: .+\n$"}},
        {"member_missing",
         "empty",
         {"status-instancia"},
         5,
         {"^vexto-evolution: resposta incompleta: .*\"instance\".*\n$"}},
        {"worker_failed",
         "failing",
         {"obter-grupos"},
         6,
         {"^vexto-evolution: sem resposta: .+\n$"}},
        {"no_qr_code_while_connected",
         "cli",
         {"obter-qrcode"},
         6,
         {"^vexto-evolution: sem resposta: "}},
        {"file_to_send_unreadable",
         "cli",
         {"enviar-midia", "11987654321", "/"},
         7,
         {"^vexto-evolution: arquivo: "}},
        {"picture_not_writable",
         "pairing",
         {"obter-qrcode", "--png", "/nonexistent/qr.png"},
         7,
         {"^vexto-evolution: arquivo: .*/nonexistent/qr.png"}},
    };
    return table;
}

// The parameter is an index into cases(). Two gtest suites use this fixture: Kinds/Failures, from
// the TEST_P, and Failures, from the TEST_F tests below. Each sets up and tears down sim_ for
// itself, and the TEST_F tests have no parameter, so they must not call GetParam().
class Failures : public ::testing::TestWithParam<std::size_t> {
protected:
    // The instances named in the faults are listed here too. The instance pairing is the one left
    // connecting, for the case that needs a QR code to write; cli is open, which is why asking it
    // for one gives no answer.
    static void SetUpTestSuite() {
        sim_ = std::make_unique<SimProcess>(
            SimOptions{"v2",
                       {"cli:open", "pairing:connecting", "broken:open", "failing:open",
                        "wrongtype:open", "empty:open", "slow:open", "echo:open"},
                       faults()});
    }
    // Resetting here matters because a static left to the end of the program would be destroyed
    // after the QCoreApplication that main() holds.
    static void TearDownTestSuite() { sim_.reset(); }

    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_P(Failures, EndWithTheExitCodeOfTheirKind) {
    const FailureCase& c = cases().at(GetParam());
    ASSERT_TRUE(sim_->started());
    std::vector<std::string> args = connectionArgs(*sim_, c.instance);
    // Both branches count on connectionArgs() putting --ca-file at index 2 and its file at index
    // 3. If that order changes, the indexes here must change with it.
    if (!c.trusted && windowsProgram()) {
        // Wine's own store takes any CA; a CA file that does not name the server's CA
        // is what refuses it there (and on Windows, which checks only the file given).
        args.at(3) = certsDir() + "/unknown-ca.pem";
    } else if (!c.trusted) {
        // The end of the range is exclusive, so exactly the elements 2 and 3 go: the option
        // together with its value.
        args.erase(args.begin() + 2, args.begin() + 4);  // --ca-file FILE: the system's CAs
    }
    const Outcome outcome = runCli(joined(args, c.args), keysFor(c.instance));

    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Each pattern is searched for, not matched against the whole text, so it has to carry its own
    // anchors where the position matters.
    for (const std::string& pattern : c.err) {
        EXPECT_TRUE(std::regex_search(outcome.err, std::regex(pattern)))
            << "missing " << pattern << " in\n"
            << outcome.err;
    }
}

// The range ends before cases().size(), so a row added to the table runs without a change here.
// The label becomes the end of the test name, as in EndWithTheExitCodeOfTheirKind/too_slow; gtest
// requires it to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Failures, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return cases().at(info.param).label;
                         });

// This one goes to a local port instead of the simulator and gives no CA file, since the
// connection is expected to fail before any certificate is exchanged. The message is compared as
// plain text, not as a pattern.
TEST_F(Failures, ServerThatCannotBeReachedIsATransportError) {
    const Outcome outcome = runCli(
        {"--url", "https://127.0.0.1:1", "--instance", "cli", "status-instancia"}, keysFor("cli"));
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.err.starts_with(
        "vexto-evolution: Falha de comunicação com o servidor: o servidor não responde em "))
        << outcome.err;
}

// The fault for echo returns both keys in its body, separated by a space, so each must turn into
// its own ***. The two searches after that cover the rest of stderr, where a key could show up
// outside the quoted body.
TEST_F(Failures, KeysInAnErrorBodyAreBlottedOut) {
    const Outcome outcome =
        runCli(joined(connectionArgs(*sim_, "echo"), {"enviar-texto", "11987654321", "oi"}),
               keysFor("echo"));
    EXPECT_EQ(outcome.code, 3);
    EXPECT_NE(outcome.err.find("bad keys *** ***"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(kGlobalKey), std::string::npos);
    EXPECT_EQ(outcome.err.find(keyOf("echo")), std::string::npos);
}

}  // namespace
}  // namespace cli_test
