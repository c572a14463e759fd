// Where the connection comes from: the settings file, the environment and the
// command line, in rising priority; and keys kept out of the output.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <optional>

#include "cli_harness.h"

namespace cli_test {
namespace {

// Thirty-two hexadecimal digits, the form the program expects of a global key. It therefore passes
// the settings check and reaches the server, so the refusal is code 3 and not the 1 of a bad
// setting.
const std::string kWrongKey = "ffffffffffffffffffffffffffffffff";

class Connection : public ::testing::Test {
protected:
    // One simulator serves the whole suite, so its list of requests grows from test to test; a
    // test that counts requests has to start from the count it found. GlobalKeyPriority inherits
    // this and, being a suite of its own, starts and stops its own simulator.
    static void SetUpTestSuite() {
        sim_ = std::make_unique<SimProcess>(SimOptions{"v1", {"cli:open"}, {}});
    }
    static void TearDownTestSuite() { sim_.reset(); }

    // A settings file beside a copy of the test CA, named relatively, as the
    // program's own file would name it.
    std::string settingsFile(const std::string& url, const std::string& globalKey,
                             const std::string& evolutionExtra = "") {
        // QFile::copy doesn't overwrite: when a test calls this more than once, the later copies
        // fail and the first ca.pem stays in use.
        QFile::copy(QString::fromStdString(certsDir() + "/ca.pem"), folder_.filePath("ca.pem"));
        const std::string path = folder_.filePath("vexto-whatsapp.ini").toStdString();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned. Opening it truncates what an earlier call wrote.
        // evolutionExtra lands before [Dispatch] and so belongs to [Evolution]; it must bring its
        // own line end. The notes after the semicolons check that they are not read as part of the
        // values.
        std::ofstream(path) << "[Evolution]\n"
                            << "EvolutionApiURL=" << url << "   ; scheme and host\n"
                            << "GlobalAPI=" << globalKey << "   ; the server's global key\n"
                            << "ChaveInstanciaPadrao=abcdefghijklmnopqrstuv\n"
                            << "CAFile=ca.pem\n"
                            << evolutionExtra << "[Dispatch]\nIntervalMs=5000\n";
        return path;
    }

    // Not static: gtest builds a new fixture for each test, so no settings file passes from one
    // test to the next.
    QTemporaryDir folder_;
    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(Connection, SettingsFileNamesServerKeyAndCertificate) {
    // Neither URL nor key is on the command line, so code 0 needs both from the file, and the CA
    // file found from its relative name.
    const Outcome outcome =
        runCli({"--ini", settingsFile(sim_->url(), kGlobalKey), "obter-instancias"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(R"("InstanceName":"cli")"), std::string::npos) << outcome.out;
}

TEST_F(Connection, UrlOnTheLineWinsOverTheFile) {
    // The file points at port 1, where no simulator answers; code 0 can only come from the URL on
    // the line.
    const Outcome outcome = runCli({"--ini", settingsFile("https://127.0.0.1:1", kGlobalKey),
                                    "--url", sim_->url(), "obter-instancias"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
}

// The global key from each source; the one with the highest priority decides.
struct KeySources {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    std::string label;
    std::string file;
    // nullopt leaves the variable unset, which is not the same as setting it to an empty text.
    std::optional<std::string> environment;
    std::optional<std::string> line;
    int code;  // 0 accepted, 3 refused by the server
};

class GlobalKeyPriority : public Connection, public ::testing::WithParamInterface<KeySources> {};

TEST_P(GlobalKeyPriority, LineThenEnvironmentThenFile) {
    const KeySources& k = GetParam();
    std::vector<std::string> args = {"--ini", settingsFile(sim_->url(), k.file)};
    // The option goes in before the command, which is added last.
    if (k.line) args.insert(args.end(), {"--global-key", *k.line});
    args.push_back("obter-instancias");
    Environment env;
    if (k.environment) env["EVOLUTION_GLOBAL_KEY"] = *k.environment;
    const Outcome outcome = runCli(args, env);
    EXPECT_EQ(outcome.code, k.code) << outcome.err;
}

// Each wrong key sits where it would show a mistaken order. In line_over_environment both lower
// sources are wrong, so 0 proves the line was used; in environment_wrong the file's key is good,
// so 3 proves there is no falling back to it.
INSTANTIATE_TEST_SUITE_P(
    Sources, GlobalKeyPriority,
    ::testing::Values(KeySources{"file", kGlobalKey, std::nullopt, std::nullopt, 0},
                      KeySources{"environment_over_file", kWrongKey, kGlobalKey, std::nullopt, 0},
                      KeySources{"environment_wrong", kGlobalKey, kWrongKey, std::nullopt, 3},
                      KeySources{"line_over_environment", kWrongKey, kWrongKey, kGlobalKey, 0},
                      KeySources{"line_wrong", kGlobalKey, kGlobalKey, kWrongKey, 3}),
    [](const ::testing::TestParamInfo<KeySources>& info) { return info.param.label; });

// The line: the server's own unless the settings file names one; --dialect wins over both.
struct LineSource {
    const char* what;
    std::string ini;                // [Evolution] lines of the file
    std::vector<std::string> line;  // options before the command
    bool asks;                      // GET "/" before the command
    // Empty when not asked: the answer then has no VersionAPI, and the lookup below gives its
    // default.
    const char* dialect;            // VersionAPI printed when asked
};

TEST_F(Connection, TheServersLineUnlessTheFileOrTheLineNamesOne) {
    const LineSource cases[] = {
        {"nothing named", "", {}, true, "V1"},
        {"auto in the file", "VersionAPI=auto\n", {}, true, "V1"},
        {"the file names V2", "VersionAPI=V2\n", {}, false, ""},
        {"the line over the file", "VersionAPI=V2\n", {"--dialect", "auto"}, true, "V1"},
        {"the line names v1", "", {"--dialect", "v1"}, false, ""},
    };
    for (const LineSource& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--ini", settingsFile(sim_->url(), kGlobalKey, c.ini),
                                         "--instance", "cli"};
        args.insert(args.end(), c.line.begin(), c.line.end());
        args.push_back("status-instancia");
        // Earlier tests and cases have left requests in the shared simulator; this index is where
        // the present run's begin.
        const std::size_t before = sim_->requests().size();
        const Outcome outcome = runCli(args, keysFor("cli"));
        ASSERT_EQ(outcome.code, 0) << outcome.err;
        const std::vector<nlohmann::json> all = sim_->requests();
        // Two requests when the line is asked for, GET "/" and then the status; one when it is
        // named. This has to be an ASSERT, as all[before] is read next.
        ASSERT_EQ(all.size(), before + (c.asks ? 2 : 1));
        // Comparing two truth values checks both ways: the first request is GET "/" when asks is
        // true, and something else when it is false.
        EXPECT_EQ(SimProcess::requestLine(all[before]) == "GET /", c.asks)
            << SimProcess::requestLine(all[before]);
        EXPECT_EQ(outcome.document().value("VersionAPI", ""), c.dialect) << outcome.out;
    }
}

TEST_F(Connection, ALineTheProgramWouldRefuseIsRefused) {
    const Outcome outcome =
        runCli({"--ini", settingsFile(sim_->url(), kGlobalKey, "VersionAPI=unknown\n"),
                "--instance", "cli", "status-instancia"},
               keysFor("cli"));
    EXPECT_EQ(outcome.code, 1);
    // The expected text stops before the path, which changes with the temporary folder.
    EXPECT_NE(outcome.err.find("vexto-evolution: configuração: Configuração ausente ou inválida: "
                               "[Evolution] VersionAPI no arquivo "),
              std::string::npos)
        << outcome.err;
}

TEST_F(Connection, ValueThatIsNotSingleIsRefusedWithoutShowingIt) {
    const std::string path = folder_.filePath("bad.ini").toStdString();
    // Two equal halves of 16 digits with a comma between. Since they are equal, the last check
    // finds a leak of either half, not only of the whole value.
    std::ofstream(path) << "[Evolution]\nEvolutionApiURL=" << sim_->url()
                        << "\nGlobalAPI=0123456789abcdef,0123456789abcdef\n"
                           "ChaveInstanciaPadrao=abcdefghijklmnopqrstuv\n";
    const Outcome outcome = runCli({"--ini", path, "obter-instancias"});
    EXPECT_EQ(outcome.code, 1);
    // The file as its system writes paths.
    EXPECT_NE(outcome.err.find("[Evolution] GlobalAPI no arquivo "), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("bad.ini (esperado: 32 dígitos hexadecimais)"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("0123456789abcdef"), std::string::npos);
}

// The installation check takes the settings file by the program's own rules, key by key:
// what the program refuses at start, the check refuses before any request, in the same
// words (the instance key's form, the CA file, a file that is not there).
TEST_F(Connection, TheSettingsFileIsCheckedByTheProgramsRules) {
    // The first key has 22 characters but two capitals; the second has the right letters but is
    // one short. The last two have a valid key, so the check gets as far as CAFile; the fourth
    // names the settings file itself, which exists but holds no certificate.
    const struct {
        const char* what;
        std::string ini;
        std::string said;
    } cases[] = {
        {"an instance key of another form",
         "[Evolution]\nEvolutionApiURL=https://127.0.0.1:1\n"
         "ChaveInstanciaPadrao=TarvoChave0123456789ab\n",
         "[Evolution] ChaveInstanciaPadrao no arquivo "},
        {"an instance key of 21 characters",
         "[Evolution]\nEvolutionApiURL=https://127.0.0.1:1\n"
         "ChaveInstanciaPadrao=tarvochave0123456789a\n",
         "(esperado: 22 letras minúsculas ou algarismos)"},
        {"a CA file that is not there",
         "[Evolution]\nEvolutionApiURL=https://127.0.0.1:1\n"
         "ChaveInstanciaPadrao=tarvochave0123456789ab\nCAFile=ca-que-falta.pem\n",
         "(arquivo não encontrado: "},
        {"a CA file without a certificate",
         "[Evolution]\nEvolutionApiURL=https://127.0.0.1:1\n"
         "ChaveInstanciaPadrao=tarvochave0123456789ab\nCAFile=vexto-whatsapp.ini\n",
         "(o arquivo não contém um certificado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.filePath("vexto-whatsapp.ini").toStdString();
        std::ofstream(path) << c.ini;
        const Outcome outcome = runCli({"--ini", path, "--instance", "tarvo", "status-instancia"});
        EXPECT_EQ(outcome.code, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("vexto-evolution: configuração: "), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        // A refusal writes to the error output alone, so a script reading the standard output gets
        // nothing to misread.
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome missing =
        runCli({"--ini", "/nonexistent/vexto-whatsapp.ini", "status-instancia"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Arquivo de configuração não encontrado ou ilegível: "
                               "/nonexistent/vexto-whatsapp.ini"),
              std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace cli_test
