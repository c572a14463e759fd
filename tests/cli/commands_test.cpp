// Every command in both dialects against the simulator: what it prints, and
// the requests it made (method, path, members of the body).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <regex>

#include "cli_harness.h"

namespace cli_test {
namespace {

// What one run must give in one dialect. The constructor lets a table row leave out the body
// patterns.
struct Expectation {
    Expectation(int code, std::vector<std::string> output, std::vector<std::string> requests,
                std::vector<std::string> body = {})
        : code(code),
          output(std::move(output)),
          requests(std::move(requests)),
          body(std::move(body)) {}

    // Exit code of the program. The table uses 0 for success, 3 when the server refuses the
    // request and 4 when its answer is not the expected one.
    int code;
    // Regular expressions searched anywhere in the text, so a pattern that must match from the
    // start or to the end carries its own ^ or $.
    std::vector<std::string> output;    // patterns found in stdout (stderr when code != 0)
    // Being prefixes, they leave a query string or a longer path unchecked; "GET /" fits any GET.
    // The number of requests, however, must match exactly, and an empty list means that nothing
    // may be sent.
    std::vector<std::string> requests;  // "METHOD path" prefixes of the requests, in order
    // Needs at least one entry in requests, since the patterns are read against the last request
    // made.
    std::vector<std::string> body;      // patterns found in the body of the last request
};

// One command line with its expectation for each dialect. The same arguments run twice, once
// against each simulator.
struct CommandCase {
    CommandCase(std::string label, std::string instance, std::vector<std::string> args,
                Expectation v1, Expectation v2, std::string input = {})
        : label(std::move(label)),
          instance(std::move(instance)),
          args(std::move(args)),
          v1(std::move(v1)),
          v2(std::move(v2)),
          input(std::move(input)) {}

    // Becomes the first part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    std::string label;
    // The instance that the connection options and the keys are for; a command may act on another,
    // as the deletion of "doomed" does while connected as "cli".
    std::string instance;
    // The command and its own options. "{media}" is replaced by the path of the test file, and a
    // "--dialect" given here keeps the test from adding its own.
    std::vector<std::string> args;
    Expectation v1;
    Expectation v2;
    // What the program reads from stdin. The base64 case uses it with "-" as the content: "iVBO",
    // "Rw0K" and "Ggo=", parted by line breaks and a space, must reach the server joined as
    // "iVBORw0KGgo=".
    std::string input;
};

// The same expectation in both dialects.
CommandCase both(std::string label, std::string instance, std::vector<std::string> args,
                 Expectation e, std::string input = {}) {
    // The expectation is copied into both places, so the two dialects are still checked
    // separately.
    return {std::move(label), std::move(instance), std::move(args), e, e, std::move(input)};
}

// A message id is different in each run, so only its form is checked: at least eight upper-case
// hexadecimal digits.
const std::string kId = R"("result":"[0-9A-F]{8,}")";
// The form in which a number must reach the server. Both "(11) 98765-4321" and "11987654321" in
// the table lead to it, with the country code 55 put in front.
const std::string kNumber = "5511987654321";
// Goes into patterns as it is; its dot then stands for any character, which also matches the dot
// itself.
const std::string kGroup = "120363025246125486@g.us";

// Built on the first call and kept, so the index that names a case stays valid for the whole run.
// The strings it uses are defined above it and must be initialised before that call. Slashes are
// escaped in the JSON that is compared, so a pattern writes "\\/" to match "\/". Number cases
// depend on the area code: (11) 8765-4321 gains a 9 and becomes 5511987654321, while 41 with
// 87654321 stays at eight digits, 554187654321. A variable is split at its first "=", so
// "pedido=12=a" has the value "12=a".
const std::vector<CommandCase>& cases() {
    static const std::vector<CommandCase> table = {
        both("criar_instancia", "fresh", {"criar-instancia"},
             {0,
              {R"("result":true,"ErrorMsg":"")",
               R"("event":\{"InstanceName":"fresh","Status":"[a-z]+","ApiKey":"\*\*\*")"},
              {"POST /instance/create"},
              {R"("instanceName":"fresh")", R"("integration":"WHATSAPP-BAILEYS")"}}),
        // Each line's own member names, which its server validates.
        {"alterar_propriedades",
         "cli",
         {"alterar-propriedades", "--rejeitar-ligacao", "--ler-status",
          "--mensagem-rejeita-ligacao", "Ocupado"},
         {0,
          {R"(^\{"result":true,"ErrorMsg":""\})"},
          {"POST /settings/set/cli"},
          {R"("reject_call":true,"groups_ignore":false)", R"("read_status":true)",
           R"("msg_call":"Ocupado")"}},
         {0,
          {R"(^\{"result":true,"ErrorMsg":""\})"},
          {"POST /settings/set/cli"},
          {R"(^\{"rejectCall":true,"groupsIgnore":false,"alwaysOnline":false,"readMessages":false,)"
           R"("readStatus":true,"syncFullHistory":false,"msgCall":"Ocupado"\}$)"}}},
        both("status_instancia", "cli", {"status-instancia"},
             {0,
              {R"(^\{"result":\{"InstanceName":"cli","State":"open"\}\})"},
              {"GET /instance/connectionState/cli"}}),
        both("obter_qrcode", "pairing", {"obter-qrcode"},
             {0,
              {R"(^\{"event":"data:image\\/png;base64,[A-Za-z0-9+\\/=]{100,}"\})"},
              {"GET /instance/connect/pairing"}}),
        both("deletar_instancia", "cli", {"deletar-instancia", "doomed"},
             {0, {R"(^\{"result":true\})"}, {"DELETE /instance/delete/doomed"}}),
        both("deslogar_instancia", "logout", {"deslogar-instancia"},
             {0, {R"(^\{"result":true\})"}, {"DELETE /instance/logout/logout"}}),
        {"reiniciar_instancia",
         "restart",
         {"reiniciar-instancia"},
         {0, {R"(^\{"result":true\})"}, {"PUT /instance/restart/restart"}},
         {0, {R"(^\{"result":true\})"}, {"POST /instance/restart/restart"}}},
        {"versao_servidor",
         "cli",
         {"versao-servidor"},
         {0, {R"(^\{"result":"1\.[0-9.]+","VersionAPI":"V1"\})"}, {"GET /"}},
         {0, {R"(^\{"result":"2\.[0-9.]+","VersionAPI":"V2"\})"}, {"GET /"}}},
        // auto asks the version first; the command's own answer names the dialect once.
        {"versao_servidor_auto",
         "cli",
         {"--dialect", "auto", "versao-servidor"},
         {0,
          {R"(^\{"versaoServidor":"1\.[0-9.]+","VersionAPI":"V1","result":"1\.[0-9.]+"\}$)"},
          {"GET /", "GET /"}},
         {0,
          {R"(^\{"versaoServidor":"2\.[0-9.]+","VersionAPI":"V2","result":"2\.[0-9.]+"\}$)"},
          {"GET /", "GET /"}}},
        both("obter_instancias", "cli", {"obter-instancias"},
             {0,
              {R"("event":\[\{"InstanceName":")", R"("InstanceName":"cli")", R"("ApiKey":"\*\*\*")",
               R"("Count":\{"MessageCount":[0-9]+)"},
              {"GET /instance/fetchInstances"}}),
        // A 2.x server lists the details flat, which the operation does not read.
        {"obter_dados_instancia",
         "cli",
         {"obter-dados-instancia"},
         {0,
          {R"(^\{"event":\[\{"InstanceName":"cli")", R"("Status":"open")"},
          {"GET /instance/fetchInstances?instanceName=cli"}},
         {4,
          {"^vexto-evolution: resposta inesperada: "},
          {"GET /instance/fetchInstances?instanceName=cli"}}},
        {"enviar_texto",
         "cli",
         {"enviar-texto", "(11) 98765-4321", "Olá, tudo bem?"},
         {0,
          {kId},
          {"POST /message/sendText/cli"},
          {R"("number":")" + kNumber, R"("textMessage":\{"text":"Olá, tudo bem\?"\})"}},
         {0,
          {kId},
          {"POST /message/sendText/cli"},
          {R"("number":")" + kNumber, R"("text":"Olá, tudo bem\?")"}}},
        {"enviar_midia",
         "cli",
         {"enviar-midia", "11987654321", "{media}", "--caption", "Sua nota"},
         {0,
          {kId},
          {"POST /message/sendMedia/cli"},
          {R"("mediatype":"document","fileName":"nota.pdf","caption":"Sua nota","media":"{media64}")"}},
         {0,
          {kId},
          {"POST /message/sendMedia/cli"},
          {R"("mimetype":"application\\/pdf","caption":"Sua nota","fileName":"nota.pdf","media":"{media64}")"}}},
        both("enviar_base64", "cli",
             {"enviar-base64", "11987654321", "image", "foto.png", "-", "--caption", "Foto"},
             {0,
              {kId},
              {"POST /message/sendMedia/cli"},
              {R"("fileName":"foto.png")", R"("media":"iVBORw0KGgo=")"}},
             "iVBO\nRw0K Ggo=\n"),
        both("status_mensagem", "cli", {"status-mensagem", "3EB0ABCDEF", "11987654321"},
             {0,
              {R"(^\{"result":"[A-Z_]*"\})"},
              {"POST /chat/findStatusMessage/cli"},
              {R"("where":\{"id":"3EB0ABCDEF"\})"}}),
        {"enviar_localizacao",
         "cli",
         {"enviar-localizacao", "11987654321", "Sede", "Av. Paulista, 1000", "-23.5505199", "45"},
         {0,
          {kId},
          {"POST /message/sendLocation/cli"},
          {R"("locationMessage":\{"name":"Sede","address":"Av\. Paulista, 1000","latitude":-23\.5505199,"longitude":45\})"}},
         {0,
          {kId},
          {"POST /message/sendLocation/cli"},
          {R"("name":"Sede","address":"Av\. Paulista, 1000","latitude":-23\.5505199,"longitude":45)"}}},
        // 1.x refuses buttons with 400.
        {"enviar_botao",
         "cli",
         {"enviar-botao", "11987654321", "Confirma?", "Pedido 12", "https://example.com/t.png",
          "Loja",
          R"([{"Tipo":"reply","Texto":"Sim","Id":"s"},{"Tipo":"url","Texto":"Site","Url":"https://example.com"}])"},
         {3,
          {"^vexto-evolution: recusa do servidor: HTTP/1.1 400", "\n\\{.*\"status\":400"},
          {"POST /message/sendButtons/cli"}},
         {0,
          {R"(^\{\}$)"},
          {"POST /message/sendButtons/cli"},
          {R"("buttons":\[\{"type":"reply","displayText":"Sim","id":"s"\},\{"type":"url","displayText":"Site","url":"https:\\/\\/example\.com"\}\])"}}},
        {"enviar_lista",
         "cli",
         {"enviar-lista", "11987654321", "Cardápio", "Escolha", "Ver", "Loja",
          R"([{"title":"Pratos","rows":[{"title":"Sopa","rowId":"1"}]}])"},
         {0,
          {R"(^\{"result":true\})"},
          {"POST /message/sendList/cli"},
          {R"("listMessage":\{"title":"Cardápio")", R"("sections":\[\{"title":"Pratos")"}},
         {0,
          {R"(^\{"result":true\})"},
          {"POST /message/sendList/cli"},
          {R"("title":"Cardápio","description":"Escolha","buttonText":"Ver","footerText":"Loja","sections":\[)"}}},
        // 1.x nests the text and the mention; 2.x validates a flat body with its own member.
        {"mencionar_grupo",
         "cli",
         {"mencionar-grupo", kGroup, "Reunião às 10h"},
         {0,
          {R"(^\{"result":true,"ErroMsg":""\}$)"},
          {"POST /message/sendText/cli"},
          {R"("number":")" + kGroup, R"("mentions":\{"everyOne":true\})",
           R"("textMessage":\{"text":"Reunião às 10h"\})"}},
         {0,
          {R"(^\{"result":true,"ErroMsg":""\}$)"},
          {"POST /message/sendText/cli"},
          {R"(^\{"number":")" + kGroup +
           R"(","text":"Reunião às 10h","delay":1200,"presence":"composing","mentionsEveryOne":true\}$)"}}},
        both(
            "typebot", "cli",
            {"typebot", "11987654321", "atendimento", "--variavel", "nome=Ana", "--variavel",
             "pedido=12=a", "--start-session", "--typebot-url", "https://typebot.example.com"},
            {0,
             {R"(^\{"result":")"},
             {"POST /typebot/start/cli"},
             {R"("url":"https:\\/\\/typebot\.example\.com","typebot":"atendimento")",
              R"("startSession":true)",
              R"("variables":\[\{"name":"nome","value":"Ana"\},\{"name":"pedido","value":"12=a"\}\])"}}),
        // Calls exist in 2.x only; in 1.x the component does not even ask.
        {"ligar",
         "cli",
         {"ligar", "11987654321", "30"},
         {0, {R"(^\{"result":""\})"}, {}},
         {0,
          {R"(^\{"result":")"},
          {"POST /call/offer/cli"},
          {R"("number":")" + kNumber + R"(","callDuration":30)"}}},
        both("obter_contatos", "cli", {"obter-contatos"},
             {0, {R"(^\{"event":\[\{"fone":"[0-9]+","Nome":")"}, {"POST /chat/findContacts/cli"}}),
        both("obter_dados_contato", "cli", {"obter-dados-contato", "11987654321"},
             {0,
              {R"(^\{"result":\{"fone":")" + kNumber + R"(@s\.whatsapp\.net","Nome":")",
               R"("ErroMsg":""\}$)"},
              {"POST /chat/fetchProfile/cli"},
              {R"("number":")" + kNumber + R"(@s\.whatsapp\.net")"}}),
        both("exist_whats", "cli", {"exist-whats", "11987654321, 4187654321"},
             {0,
              {R"(^\{"result":\[\{"exists":true,.*\},\{.*\}\],"ErroMsg":""\})"},
              {"POST /chat/whatsappNumbers/cli"},
              {R"(\{"numbers":\[")" + kNumber + R"(","554187654321"\]\})"}}),
        both("obter_grupos", "cli", {"obter-grupos"},
             {0,
              {R"(^\{"event":\[\{"ID":"[0-9]+@g\.us","Subject":")", R"("SubjectTime":[0-9]+)"},
              {"GET /group/fetchAllGroups/cli?getParticipants=false"}}),
        both("obter_membros_grupo", "cli", {"obter-membros-grupo", kGroup},
             {0,
              {R"(^\{"result":\[\{"ID":"[0-9]+@s\.whatsapp\.net","Admin":(true|false)\})",
               R"("ErroMsg":""\}$)"},
              {"GET /group/participants/cli?groupJid=120363025246125486"}}),
        both("obter_foto_perfil", "cli", {"obter-foto-perfil", "11987654321"},
             {0,
              {R"(^\{"event":\{"WUID":")" + kNumber +
               R"(@s\.whatsapp\.net","ProfilePictureURL":"https:.*","Filepath":""\}\})"},
              {"POST /chat/fetchProfilePictureUrl/cli"},
              {R"(^\{"number":")" + kNumber + R"("\}$)"}}),
        both("normalizar", "cli", {"normalizar", "--ddd", "41", "87654321"},
             {0, {R"(^\{"result":"554187654321"\}$)"}, {}}),
        // A landline keeps its eight digits; an old eight-digit mobile gets the "9".
        both("normalizar_fixo", "cli", {"normalizar", "(11) 3333-4444"},
             {0, {R"(^\{"result":"551133334444"\}$)"}, {}}),
        both("normalizar_celular", "cli", {"normalizar", "(11) 8765-4321"},
             {0, {R"(^\{"result":"5511987654321"\}$)"}, {}}),
        // unknown: the sends that need a dialect give an empty text without asking.
        both("dialect_unknown", "cli",
             {"--dialect", "unknown", "enviar-texto", "11987654321", "oi"},
             {0, {R"(^\{"result":""\}$)"}, {}}),
        // auto: the server's version picks the dialect, and the body follows it.
        {"dialect_auto",
         "cli",
         {"--dialect", "auto", "enviar-texto", "11987654321", "oi"},
         {0,
          {R"(^\{"versaoServidor":"1\.[0-9.]+","VersionAPI":"V1","result":"[0-9A-F]+"\})"},
          {"GET /", "POST /message/sendText/cli"},
          {R"("textMessage":\{"text":"oi"\})"}},
         {0,
          {R"(^\{"versaoServidor":"2\.[0-9.]+","VersionAPI":"V2","result":"[0-9A-F]+"\})"},
          {"GET /", "POST /message/sendText/cli"},
          {R"("text":"oi")"}}},
    };
    return table;
}

// The parameter is an index into cases() and a dialect. The simulators and the test file are
// static because they are shared by the whole suite; starting a simulator for each case would cost
// a process each time.
class Commands : public ::testing::TestWithParam<std::tuple<std::size_t, std::string>> {
protected:
    // Runs once before the first case and writes the file that the media command sends, keeping
    // its base64 form to compare with the request.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<QTemporaryDir>();
        media_ = folder_->filePath("nota.pdf").toStdString();
        // The base64 of this text goes into a regular expression and holds neither "+" nor "/".
        // Other content might: "+" would be read as an operator, and "/" is written escaped in the
        // body.
        const std::string content = "%PDF-1.4 vexto\n";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any program reads the file. Binary mode keeps the line feed a single byte on
        // Windows too, as the base64 below assumes.
        std::ofstream(media_, std::ios::binary) << content;
        media64_ = QByteArray::fromStdString(content).toBase64().toStdString();
    }
    static void TearDownTestSuite() {
        // Destroying the simulators stops their processes now instead of during the destruction of
        // statics at exit.
        sims_.clear();
        folder_.reset();
    }

    // Starts the simulator of a dialect when a case first needs it and hands the same one to later
    // cases, so a run filtered to one dialect starts only one process.
    static SimProcess& sim(const std::string& dialect) {
        // operator[] adds an empty pointer for a new dialect. The reference is into the map, so
        // filling it below stores the simulator.
        std::unique_ptr<SimProcess>& sim = sims_[dialect];
        if (!sim) {
            // The simulator remembers what is done to it, so the cases that delete, log out or
            // restart have instances of their own and "cli" stays open for the others. "fresh" is
            // absent because the create command is what makes it. One that fails to start is kept
            // as well; the cases that get it then stop at the check of started().
            sim = std::make_unique<SimProcess>(SimOptions{
                dialect,
                {"cli:open", "pairing:connecting", "doomed:close", "logout:open", "restart:open"},
                {}});
        }
        return *sim;
    }

    // Puts the path or the base64 of the test file where a text holds its mark. It serves both
    // arguments and patterns, because neither value is known when the table is built.
    static std::string filled(std::string text) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"{media}", media_}, {"{media64}", media64_}}) {
            // Searches again from the start after each replacement until the mark is gone, so a
            // value must never contain its own mark, or this would not end. "{media}" does not
            // match inside "{media64}", because of its closing brace.
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }

    // Keyed by dialect, "v1" or "v2".
    static inline std::map<std::string, std::unique_ptr<SimProcess>> sims_;
    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline std::string media_;
    static inline std::string media64_;
};

// Runs one command line and checks, in turn, the exit code, the printed text, the requests made
// and the body of the last one.
TEST_P(Commands, PrintsTheOutcomeAndSendsTheRequest) {
    const auto& [index, dialect] = GetParam();
    const CommandCase& c = cases().at(index);
    const Expectation& expected = dialect == "v1" ? c.v1 : c.v2;
    SimProcess& server = sim(dialect);
    ASSERT_TRUE(server.started());

    std::vector<std::string> args = connectionArgs(server, c.instance);
    // A case that names its own dialect, "auto" or "unknown", keeps it. It still runs against both
    // simulators, which is how "auto" is seen to pick each of the two.
    if (std::find(c.args.begin(), c.args.end(), "--dialect") == c.args.end()) {
        args.insert(args.end(), {"--dialect", dialect});
    }
    for (const std::string& arg : c.args) args.push_back(filled(arg));
    // The simulator's record grows through all the cases that share it, so the length before the
    // run marks where this run's requests begin. This holds only while cases run one after the
    // other.
    const std::size_t before = server.requests().size();
    const Outcome outcome = runCli(args, keysFor(c.instance), c.input);

    // Ends the case here on a wrong code, since the patterns below were written for the expected
    // outcome; both streams are printed to show why.
    ASSERT_EQ(outcome.code, expected.code) << outcome.out << outcome.err;
    // A failing command is judged by its message on stderr, a successful one by its stdout.
    std::string printed = expected.code == 0 ? outcome.out : outcome.err;
    // Only the final line break goes, so that a pattern ending in "$" can match. Breaks inside the
    // text stay: the refused buttons case looks for the server's answer on a line after the
    // message.
    if (printed.ends_with('\n')) printed.pop_back();
    if (expected.code == 0) {
        EXPECT_FALSE(outcome.document().is_discarded()) << outcome.out;
        // Asked of the raw text, because a parsed document would no longer show a repeated name.
        // It matters most with "auto", where the version found and the command's own answer share
        // one object.
        EXPECT_EQ(outcome.repeatedMembers(), std::vector<std::string>{}) << outcome.out;
    }
    for (const std::string& pattern : expected.output) {
        EXPECT_TRUE(std::regex_search(printed, std::regex(filled(pattern))))
            << "missing " << pattern << " in\n"
            << printed;
    }
    const std::vector<nlohmann::json> all = server.requests();
    // Copies the part of the record after the old length, which is what this run sent.
    const std::vector<nlohmann::json> made(all.begin() + static_cast<long>(before), all.end());
    // Must stop the test on a mismatch: the loop below indexes both lists, and the body check
    // takes the last request. For commands that answer without the server, such as normalizar, it
    // proves that nothing was sent.
    ASSERT_EQ(made.size(), expected.requests.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(SimProcess::requestLine(made[i]).starts_with(expected.requests[i]))
            << SimProcess::requestLine(made[i]);
    }
    for (const std::string& pattern : expected.body) {
        // A request without a body gives an empty text here instead of an exception, and the
        // pattern then fails with a readable message.
        const std::string body = made.back().value("body", "");
        EXPECT_TRUE(std::regex_search(body, std::regex(filled(pattern))))
            << "missing " << pattern << " in\n"
            << body;
    }
}

std::string caseName(const ::testing::TestParamInfo<Commands::ParamType>& info) {
    // Gives names such as "enviar_texto_v2", so one command in one dialect can be chosen with a
    // filter.
    return cases().at(std::get<0>(info.param)).label + "_" + std::get<1>(info.param);
}

// Range leaves out its end, so the indices go from 0 to the last row. A row added to the table is
// run in both dialects without a change here.
INSTANTIATE_TEST_SUITE_P(BothDialects, Commands,
                         ::testing::Combine(::testing::Range<std::size_t>(0, cases().size()),
                                            ::testing::Values("v1", "v2")),
                         caseName);

}  // namespace
}  // namespace cli_test
