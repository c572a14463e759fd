// A command refused in the other server line's shapes: with --dialect auto the line is
// asked again and the command sent once more in its shapes; a named dialect is kept and
// the remark says what the server appears to speak; a look-alike refusal is left as it is.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "cli_harness.h"

namespace cli_test {
namespace {

using nlohmann::json;

// GET / answers the other line's version once: the server was changed after it was asked.
json versionOnce(const char* version) {
    return {{"path", "/"},
            {"method", "GET"},
            {"kind", "status"},
            {"status", 200},
            {"body", std::string(R"({"status":200,"version":")") + version + "\"}"},
            {"contentType", "application/json"},
            {"times", 1}};
}

json notOnWhatsAppOnce() {
    return {
        {"path", "/message/sendText/cli"},
        {"kind", "status"},
        {"status", 400},
        {"body",
         R"({"status":400,"error":"Bad Request","response":{"message":[{"exists":false,"jid":"5511987654321@s.whatsapp.net","number":"5511987654321"}]}})"},
        {"contentType", "application/json"},
        {"times", 1}};
}

struct LineCase {
    const char* what;
    std::string serverLine;  // what the simulator speaks
    json faults;
    std::vector<std::string> command;  // after the connection options
    int code;
    std::vector<std::string> requests;  // "METHOD path" of each request, in order
    const char* dialect;                // the document's VersionAPI; empty: no document
    const char* remark;                 // found on stderr
};

TEST(LineChangeCli, AutoAsksAgainAndSendsOnceMoreANamedDialectIsKept) {
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("nota.pdf").toStdString();
    std::ofstream(pdf) << "%PDF-1.4 nota";
    const LineCase kCases[] = {
        {"upgraded to 2.x after it was asked",
         "v2",
         json::array({versionOnce("1.8.2")}),
         {"--dialect", "auto", "enviar-texto", "11987654321", "oi"},
         0,
         {"GET /", "POST /message/sendText/cli", "GET /", "POST /message/sendText/cli"},
         "V2",
         "exige \"text\", da linha 2.x"},
        {"rolled back to 1.x after it was asked",
         "v1",
         json::array({versionOnce("2.2.3")}),
         {"--dialect", "auto", "enviar-midia", "11987654321", pdf},
         0,
         {"GET /", "POST /message/sendMedia/cli", "GET /", "POST /message/sendMedia/cli"},
         "V1",
         "exige \"mediaMessage\", da linha 1.x"},
        {"v1 named, a 2.x server",
         "v2",
         json::array(),
         {"--dialect", "v1", "enviar-texto", "11987654321", "oi"},
         3,
         {"POST /message/sendText/cli"},
         "",
         "parece falar a linha 2.x (--dialect"},
        {"a look-alike refusal",
         "v2",
         json::array({notOnWhatsAppOnce()}),
         {"--dialect", "auto", "enviar-texto", "11987654321", "oi"},
         3,
         {"GET /", "POST /message/sendText/cli"},
         "",
         "exists"},
    };
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.what);
        SimProcess sim(SimOptions{c.serverLine, {"cli:open"}, c.faults.dump()});
        ASSERT_TRUE(sim.started());
        const Outcome outcome =
            runCli(joined(connectionArgs(sim, "cli"), c.command), keysFor("cli"));
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        std::vector<std::string> requests;
        for (const json& request : sim.requests())
            requests.push_back(SimProcess::requestLine(request));
        EXPECT_EQ(requests, c.requests);
        EXPECT_NE(outcome.err.find(c.remark), std::string::npos) << outcome.err;
        if (*c.dialect == '\0') {
            EXPECT_TRUE(outcome.out.empty()) << outcome.out;
            continue;
        }
        const json document = outcome.document();
        EXPECT_EQ(document.value("VersionAPI", ""), c.dialect) << outcome.out;
        EXPECT_EQ(document.value("versaoServidor", "").substr(0, 1),
                  c.dialect[1] == '2' ? "2" : "1");
        EXPECT_FALSE(document.value("result", "").empty()) << outcome.out;
        EXPECT_TRUE(outcome.repeatedMembers().empty()) << outcome.out;
    }
}

}  // namespace
}  // namespace cli_test
