// Wrong command lines end with exit code 1 before any request; --help lists
// every command with its arguments and never shows a key.
#include "usage.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli_harness.h"
#include "commands.h"

namespace cli_test {
namespace {

// No server listens there: a request would end in a transport error (2), not 1.
const std::vector<std::string> kNowhere = {"--url", "https://127.0.0.1:1", "--instance", "cli"};

// The message is inserted into a regular expression, so literal parentheses in it need a
// backslash, as in argument_missing. The label is more than a name: the test compares it to decide
// whether to add the connection options.
struct UsageCase {
    std::string label;
    std::vector<std::string> args;
    std::string message;  // pattern of the first line of stderr
};

// Some rows depend on the options that the test puts in front. In option_twice the row gives
// --instance once, and the one from kNowhere makes it the second. The negative coordinates start
// with a hyphen and still have to be read as arguments, since the complaint expected is about the
// number and not about an unknown option.
const std::vector<UsageCase>& cases() {
    static const std::vector<UsageCase> table = {
        {"no_command", {}, "nenhum comando informado"},
        {"unknown_command", {"enviar"}, R"(comando desconhecido "enviar")"},
        {"unknown_option", {"--urll", "x", "status-instancia"}, "opção desconhecida --urll"},
        {"option_of_another_command",
         {"status-instancia", "--caption", "x"},
         "opção desconhecida --caption para o comando status-instancia"},
        {"argument_missing",
         {"enviar-texto", "11987654321"},
         R"(enviar-texto leva NUMERO TEXTO \(1 dados\))"},
        {"argument_too_many", {"status-instancia", "x"}, "leva nenhum argumento"},
        {"value_missing", {"status-instancia", "--timeout"}, "--timeout precisa de um valor"},
        {"value_for_a_flag", {"obter-foto-perfil", "1", "--salvar=sim"}, "não leva valor"},
        {"option_twice", {"--instance", "b", "status-instancia"}, "dada mais de uma vez"},
        {"dialect_unknown", {"--dialect", "v3", "status-instancia"}, "--dialect leva"},
        {"timeout_zero",
         {"--timeout", "0", "status-instancia"},
         "--timeout leva segundos inteiros"},
        {"timeout_with_unit", {"--timeout", "5s", "status-instancia"}, "--timeout leva"},
        {"latitude_with_comma",
         {"enviar-localizacao", "1", "Sede", "Rua", "-23,55", "-46.63"},
         "LATITUDE deve ser um número decimal"},
        {"latitude_not_finite",
         {"enviar-localizacao", "1", "Sede", "Rua", "inf", "-46.63"},
         "LATITUDE deve ser um número finito"},
        {"duration_in_words", {"ligar", "1", "trinta"}, "DURACAO deve ser um número inteiro"},
        {"buttons_not_json",
         {"enviar-botao", "1", "t", "d", "u", "f", "[{"},
         "BOTOES deve ser um array JSON"},
        {"button_member_unknown",
         {"enviar-botao", "1", "t", "d", "u", "f", R"([{"tipo":"reply"}])"},
         R"(membro de botão desconhecido "tipo")"},
        {"button_member_not_text",
         {"enviar-botao", "1", "t", "d", "u", "f", R"([{"Tipo":1}])"},
         R"("Tipo" deve ser um texto)"},
        {"sections_not_array",
         {"enviar-lista", "1", "t", "d", "b", "f", R"({"title":"x"})"},
         "SECOES deve ser um array JSON"},
        {"variable_without_value",
         {"typebot", "1", "bot", "--variavel", "nome"},
         "--variavel leva CHAVE=VALOR"},
        {"instance_to_delete_unnamed",
         {"deletar-instancia", "--instance", ""},
         "informe a instância a apagar"},
    };
    return table;
}

// No simulator is needed here, because a correct run ends before it would connect. A check that
// came too late would show as exit code 2 instead of 1.
class UsageErrors : public ::testing::TestWithParam<std::size_t> {};

TEST_P(UsageErrors, EndWithCodeOneAndSayWhy) {
    const UsageCase& c = cases().at(GetParam());
    std::vector<std::string> args = c.args;
    // Most cases also name the server and the instance, as a real call would.
    if (c.label != "no_command" && c.label != "instance_to_delete_unnamed") {
        // The two exceptions would lose their point with the prefix: no_command is the bare
        // program name, and instance_to_delete_unnamed brings its own empty --instance, which
        // would then be refused as given twice.
        args = joined(kNowhere, c.args);
    }
    const Outcome outcome = runCli(args, keysFor("cli"));
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // A dot does not match a newline in this syntax, so the prefix and the message must stand on
    // the same line, which also has to be ended.
    EXPECT_TRUE(std::regex_search(outcome.err,
                                  std::regex("^vexto-evolution: uso: .*" + c.message + ".*\n")))
        << outcome.err;
    // Every usage error, whatever its cause, must point the reader to the help.
    EXPECT_NE(outcome.err.find("--help"), std::string::npos);
}

// The labels end up in the test names, so each must be unique and use only letters, digits and
// underscores. A row added to cases() is picked up without touching the range.
INSTANTIATE_TEST_SUITE_P(Lines, UsageErrors, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return cases().at(info.param).label;
                         });

TEST(Help, ListsEveryCommandWithItsArguments) {
    // The list is kept by hand, so a new command is not checked here until it is added. Entries
    // that end in a space, such as "enviar-botao ", require something to follow the name on its
    // line without fixing what the arguments are called.
    const std::vector<std::string> synopses = {
        "criar-instancia",
        "status-instancia",
        "obter-qrcode",
        "--png ARQUIVO",
        "--terminal",
        "enviar-texto NUMERO TEXTO",
        "enviar-midia NUMERO ARQUIVO",
        "--caption TEXTO",
        "enviar-base64 NUMERO TIPO NOME BASE64",
        "status-mensagem ID NUMERO",
        "obter-instancias",
        "obter-dados-instancia",
        "enviar-localizacao NUMERO NOME ENDERECO LATITUDE LONGITUDE",
        "enviar-botao ",
        "enviar-lista ",
        "mencionar-grupo ID_GRUPO TEXTO",
        "typebot NUMERO TYPEBOT",
        "ligar ",
        "obter-contatos",
        "obter-dados-contato NUMERO",
        "exist-whats NUMEROS",
        "obter-grupos",
        "obter-membros-grupo JID_GRUPO",
        "obter-foto-perfil NUMERO",
        "--salvar",
        "alterar-propriedades",
        "deletar-instancia [NOME]",
        "deslogar-instancia",
        "reiniciar-instancia",
        "versao-servidor",
        "normalizar NUMERO",
        "--ini ARQUIVO",
        "--dialect v1|v2|unknown|auto",
        "EVOLUTION_GLOBAL_KEY",
        "EVOLUTION_INSTANCE_KEY"};
    // Neither a server, an instance nor a key is given: help has to work before anything is
    // configured.
    const Outcome outcome = runCli({"--help"});
    EXPECT_EQ(outcome.code, 0);
    // EXPECT rather than ASSERT lets one run report all the missing entries.
    for (const std::string& synopsis : synopses) {
        EXPECT_NE(outcome.out.find(synopsis), std::string::npos) << synopsis;
    }
}

// The option --salvar belongs to obter-foto-perfil. Its absence shows that the help of one command
// leaves out the options of the others, while --caption shows that its own are kept.
TEST(Help, OfOneCommandShowsItsOwnOptions) {
    const Outcome outcome = runCli({"enviar-midia", "--help"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(
        outcome.out.starts_with("Uso: vexto-evolution [OPÇÕES] enviar-midia NUMERO ARQUIVO"))
        << outcome.out;
    EXPECT_NE(outcome.out.find("--caption TEXTO"), std::string::npos);
    EXPECT_EQ(outcome.out.find("--salvar"), std::string::npos);
}

// A standard console is 80 columns wide: a longer line wraps mid-word, and one of
// exactly 80 leaves an empty line under it.
void expectFitsAConsole(const std::string& text, const std::string& what) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Counts characters, not bytes: in UTF-8 each byte of the form 10xxxxxx continues a
        // character, so it is skipped. For example, "opção" has 7 bytes and counts as 5 columns.
        // This takes every character as one column wide, which suits accented Latin letters but
        // would undercount wide ones.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        EXPECT_LE(columns, 79) << what << ": " << line;
    }
}

TEST(Help, FitsAStandardConsole) {
    const Outcome outcome = runCli({"--help"});
    EXPECT_EQ(outcome.code, 0);
    // An empty text would pass the width check without a line being measured, so this first makes
    // sure that the full help was printed.
    EXPECT_GT(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 40) << outcome.out;
    expectFitsAConsole(outcome.out, "--help");
    const Outcome one = runCli({"enviar-botao", "--help"});
    expectFitsAConsole(one.out, "enviar-botao --help");
    // The remaining commands are checked by calling commandHelp() directly, which spares a process
    // for each. The loop runs over the program's own table, so a new command is covered as soon as
    // it is listed there.
    for (const cli::Command& command : cli::commands()) {
        expectFitsAConsole(cli::commandHelp(command), std::string(command.name) + " --help");
    }
}

// Keys reach the program both ways at once, as options and through the environment, with different
// values, so a leak can be traced to its source. Both output streams are searched for all four.
TEST(Help, NeverShowsAKey) {
    const std::string lineKey = "linekey0123456789abcdef0123456789";
    const Outcome outcome = runCli(
        {"--global-key", lineKey, "--key", "lineinstancekey0123456", "--help"}, keysFor("cli"));
    EXPECT_EQ(outcome.code, 0);
    for (const std::string& key :
         {lineKey, std::string("lineinstancekey0123456"), kGlobalKey, keyOf("cli")}) {
        EXPECT_EQ(outcome.out.find(key), std::string::npos) << key;
        EXPECT_EQ(outcome.err.find(key), std::string::npos) << key;
    }
}

// The same text is given as the key and, by mistake, as the timeout. The error quotes the bad
// value, so the key has to be blotted out of the quotation too: the message must read "***" there
// and still state the permitted range. The --key=VALUE form is used here, while the test above
// passes option and value separately.
TEST(Keys, SlippedIntoAnotherPlaceOfTheLineAreNotShown) {
    const std::string key = "slippedkey0123456789ab";
    const Outcome outcome = runCli({"--key=" + key, "--timeout", key, "status-instancia"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("--timeout leva segundos inteiros de 1 a 86400, e não \"***\""),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find(key), std::string::npos);
}

}  // namespace
}  // namespace cli_test
