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

// Runs the command-line program against a simulated server and judges it by exit code, output and
// the requests the server recorded. The fixture starts one simulator per suite and gives each test
// its own temporary folder, where a settings file is written with chosen values. Other sources,
// environment variables or options, are then laid over that file, and a wrong value in one source
// shows which source was used. The last tests look for keys in the output, which must carry them
// only when --show-keys is given.
const std::string kWrongKey = "ffffffffffffffffffffffffffffffff";

class Connection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The simulator speaks v1 and starts with one instance, cli, already open. The line tests
        // below expect V1 as the detected answer because of this choice.
        sim_ = std::make_unique<SimProcess>(SimOptions{"v1", {"cli:open"}, {}});
    }
    static void TearDownTestSuite() { sim_.reset(); }

    // A settings file beside a copy of the test CA, named relatively, as the
    // program's own file would name it.
    std::string settingsFile(const std::string& url, const std::string& globalKey,
                             const std::string& evolutionExtra = "") {
        // CAFile below holds a bare file name, so the certificate must lie in the same folder as
        // the settings file. The tests run from elsewhere, which shows that the name is resolved
        // against the file's folder.
        QFile::copy(QString::fromStdString(certsDir() + "/ca.pem"), folder_.filePath("ca.pem"));
        const std::string path = folder_.filePath("vexto-whatsapp.ini").toStdString();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. The trailing "; ..." remarks are part of the test: they must not
        // end up in the URL or the key. evolutionExtra goes in before [Dispatch], so its lines
        // belong to [Evolution], and each needs its own line end.
        std::ofstream(path) << "[Evolution]\n"
                            << "EvolutionApiURL=" << url << "   ; scheme and host\n"
                            << "GlobalAPI=" << globalKey << "   ; the server's global key\n"
                            << "ChaveInstanciaPadrao=abcdefghijklmnopqrstuv\n"
                            << "CAFile=ca.pem\n"
                            << evolutionExtra << "[Dispatch]\nIntervalMs=5000\n";
        return path;
    }

    QTemporaryDir folder_;
    // Static, so tests share it and its request log grows from run to run. A test that counts
    // requests must take the count beforehand. GlobalKeyPriority inherits it too, but as a suite
    // of its own it starts the simulator afresh.
    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(Connection, SettingsFileNamesServerKeyAndCertificate) {
    // No environment is passed and no key or URL option is given, so success depends on the file
    // alone.
    const Outcome outcome =
        runCli({"--ini", settingsFile(sim_->url(), kGlobalKey), "obter-instancias"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(R"("InstanceName":"cli")"), std::string::npos) << outcome.out;
}

TEST_F(Connection, UrlOnTheLineWinsOverTheFile) {
    // Port 1 in the file has no simulator behind it. If the file's URL were used, the run would
    // fail to connect instead of ending with 0.
    const Outcome outcome = runCli({"--ini", settingsFile("https://127.0.0.1:1", kGlobalKey),
                                    "--url", sim_->url(), "obter-instancias"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
}

// The global key from each source; the one with the highest priority decides.
struct KeySources {
    std::string label;
    std::string file;
    // An empty optional leaves the source out altogether, which is not the same as setting it to
    // an empty text.
    std::optional<std::string> environment;
    std::optional<std::string> line;
    int code;  // 0 accepted, 3 refused by the server
};

class GlobalKeyPriority : public Connection, public ::testing::WithParamInterface<KeySources> {};

TEST_P(GlobalKeyPriority, LineThenEnvironmentThenFile) {
    const KeySources& k = GetParam();
    std::vector<std::string> args = {"--ini", settingsFile(sim_->url(), k.file)};
    // The option goes in before the command, and only when the case has one. Passing an empty key
    // instead would test a different situation.
    if (k.line) args.insert(args.end(), {"--global-key", *k.line});
    args.push_back("obter-instancias");
    Environment env;
    if (k.environment) env["EVOLUTION_GLOBAL_KEY"] = *k.environment;
    const Outcome outcome = runCli(args, env);
    EXPECT_EQ(outcome.code, k.code) << outcome.err;
}

// Each winning source is tried with the right key over wrong ones, or with a wrong key over right
// ones. In environment_wrong the file holds the good key, yet 3 is expected, so a refused key is
// not replaced by one of lower priority.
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
    const char* dialect;            // VersionAPI printed when asked
};

TEST_F(Connection, TheServersLineUnlessTheFileOrTheLineNamesOne) {
    // Expected detection runs in both directions: auto on the command line cancels V2 from the
    // file, so that case asks again and prints V1. A named line saves the question and leaves
    // VersionAPI out of the answer or empty.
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
        // Earlier cases have left requests in the shared log, so this count is also the index of
        // the first request of the coming run.
        const std::size_t before = sim_->requests().size();
        const Outcome outcome = runCli(args, keysFor("cli"));
        ASSERT_EQ(outcome.code, 0) << outcome.err;
        const std::vector<nlohmann::json> all = sim_->requests();
        // With a log of 10 entries, a run that asks must leave 12, the GET / and the command
        // itself, and one that does not must leave 11. The check must stop the test on failure,
        // since the next lines index all[before].
        ASSERT_EQ(all.size(), before + (c.asks ? 2 : 1));
        EXPECT_EQ(SimProcess::requestLine(all[before]) == "GET /", c.asks)
            << SimProcess::requestLine(all[before]);
        // The default "" makes a missing member equal to the empty text expected when nothing was
        // asked.
        EXPECT_EQ(outcome.document().value("VersionAPI", ""), c.dialect) << outcome.out;
    }
}

TEST_F(Connection, ALineTheProgramWouldRefuseIsRefused) {
    const Outcome outcome =
        runCli({"--ini", settingsFile(sim_->url(), kGlobalKey, "VersionAPI=unknown\n"),
                "--instance", "cli", "status-instancia"},
               keysFor("cli"));
    // Code 1 is the one for wrong usage, so a bad value in the file counts like a bad option. The
    // message must name both the section and the entry.
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("Evolution/VersionAPI in "), std::string::npos) << outcome.err;
}

TEST_F(Connection, ValueThatIsNotSingleIsRefusedWithoutShowingIt) {
    const std::string path = folder_.filePath("bad.ini").toStdString();
    // The comma turns the entry into two values. Both halves are the same text, so the single
    // search at the end catches a leak of either one.
    std::ofstream(path) << "[Evolution]\nGlobalAPI=0123456789abcdef,0123456789abcdef\n";
    const Outcome outcome = runCli({"--ini", path, "obter-instancias"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("Evolution/GlobalAPI in " + path + " is not a single value"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("0123456789abcdef"), std::string::npos);
}

TEST_F(Connection, InstanceKeysInAnswersShowOnlyWhenAsked) {
    const std::vector<std::string> args =
        joined(connectionArgs(*sim_, "cli"), {"obter-dados-instancia"});
    const Outcome hidden = runCli(args, keysFor("cli"));
    ASSERT_EQ(hidden.code, 0) << hidden.err;
    EXPECT_EQ(hidden.document()["event"][0].value("ApiKey", ""), "***");
    // The whole of stdout is searched, not just the ApiKey member, so a key printed elsewhere in
    // the answer fails as well.
    EXPECT_EQ(hidden.out.find(keyOf("cli")), std::string::npos);

    // The option follows the command here, and the rest of the line is unchanged, so it alone
    // accounts for the different result.
    const Outcome shown = runCli(joined(args, {"--show-keys"}), keysFor("cli"));
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.document()["event"][0].value("ApiKey", ""), keyOf("cli"));
}

TEST_F(Connection, CreatedInstanceKeyShowsOnlyWhenAsked) {
    // The simulator was started with cli alone, so created is a new name. The answer's event is a
    // single object here, not the list that obter-dados-instancia gives.
    const std::vector<std::string> args =
        joined(connectionArgs(*sim_, "created"), {"criar-instancia", "--show-keys"});
    const Outcome outcome = runCli(args, keysFor("created"));
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.document()["event"].value("ApiKey", ""), keyOf("created")) << outcome.out;
}

}  // namespace
}  // namespace cli_test
