#include "program.h"

#include <cstdlib>
#include <optional>

#include "app/dispatch/shape_refusal.h"
#include "command_line.h"
#include "commands.h"
#include "connection.h"
#include "errors.h"
#include "failure.h"
#include "usage.h"

namespace cli {

using evolution::JsonValue;

namespace {

// The parser gets a command's options through this lookup, where null stands for an unknown name.
// The pointer leads into the Command itself, not to a copy, so the command must outlive the parse.
ParsedLine parse(const std::vector<std::string>& words) {
    return parseCommandLine(words, globalOptions(),
                            [](std::string_view name) -> const std::vector<OptionDef>* {
                                const Command* command = findCommand(name);
                                return command == nullptr ? nullptr : &command->options;
                            });
}

void checkArguments(const Command& command, const std::vector<std::string>& args) {
    if (args.size() < leastArguments(command) || args.size() > mostArguments(command)) {
        const std::string expected =
            command.arguments.empty() ? "nenhum argumento" : std::string(command.arguments);
        throw UsageError(std::string(command.name) + " leva " + expected + " (" +
                         std::to_string(args.size()) + " dados)");
    }
}

// The keys in sight before the line is understood, so that even a report of
// a wrong line cannot show one.
std::vector<std::string> secretsInSight(const std::vector<std::string>& words) {
    std::vector<std::string> secrets;
    for (const char* name : {kGlobalKeyVariable, kInstanceKeyVariable}) {
        if (const char* value = std::getenv(name)) secrets.emplace_back(value);
    }
    // Both spellings are matched at every position, whatever the parser later makes of them. For
    // `--key=abc`, the option has 5 characters, so the value starts at index 6 and "abc" is kept.
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (const std::string option : {"--global-key", "--key"}) {
            if (words[i] == option && i + 1 < words.size()) secrets.push_back(words[i + 1]);
            if (words[i].starts_with(option + "=")) {
                secrets.push_back(words[i].substr(option.size() + 1));
            }
        }
    }
    return secrets;
}

// Without the key the server would answer 401 to a request that never stood a chance;
// desks hold no global key, so say where it is given instead.
void requireGlobalKey(const Command& command, const evolution::TApiVaVovazo& client) {
    if (!command.globalKey || !client.GlobalAPI().empty()) return;
    throw UsageError(std::string(command.name) +
                     " precisa da chave global do servidor: informe-a com --global-key ou na "
                     "variável de ambiente " +
                     kGlobalKeyVariable);
}

// --dialect auto: the component sets its dialect from the server's version. A version
// it cannot place, or no answer, leaves the 1.x shapes, as in the program: the command
// then meets the server's own refusal instead of sending nothing.
void askDialect(Session& session) {
    const std::string version = session.client().ObterVersaoServidor();
    if (session.client().VersionAPI() == evolution::TVersionOption::Unknown) {
        session.client().setVersionAPI(evolution::TVersionOption::V1);
    }
    session.set("versaoServidor", JsonValue::string(version));
    session.set("VersionAPI", JsonValue::string(dialectName(session.client().VersionAPI())));
}

// A command refused in the other server line's shapes (the server was upgraded or rolled
// back since its line was asked, or --dialect names the other line) did nothing on the
// server. With --dialect auto the line is asked again and the command run once more in
// its shapes; a named dialect is kept, and a remark says what the server appears to speak.
void runInTheServersLine(const Command& command, Session& session, const Invocation& invocation,
                         std::ostream& err, const Redactor& redact) {
    try {
        command.run(session, invocation);
        return;
    } catch (const evolution::ProtocolError&) {
        const evolution::TVersionOption spoken = session.client().VersionAPI();
        const std::optional<app::ShapeRefusal> refusal =
            app::shapeRefusal(std::current_exception(), spoken);
        if (!refusal) throw;
        const std::string seen =
            std::string("vexto-evolution: o servidor recusou o pedido no formato da linha ") +
            app::lineLabel(spoken) + ": exige \"" + refusal->member + "\", da linha " +
            app::lineLabel(refusal->line) + "; o servidor parece falar a linha " +
            app::lineLabel(refusal->line);
        if (!session.run().autoDialect) {
            err << redact(seen + " (--dialect, ou VersionAPI em --ini, fixa a linha " +
                          app::lineLabel(spoken) + ")\n");
            throw;
        }
        askDialect(session);
        if (session.client().VersionAPI() != refusal->line) throw;
        err << redact(seen +
                      ": a linha foi perguntada de novo e o comando enviado de novo no "
                      "formato dela\n");
    }
    command.run(session, invocation);
}

int runCommand(const ParsedLine& line, std::ostream& out, std::ostream& err, Redactor& redact) {
    if (line.command.empty()) throw UsageError("nenhum comando informado");
    const Command& command = *findCommand(line.command);
    checkArguments(command, line.positional);

    evolution::TApiVaVovazo client;
    RunSettings run = configureClient(client, line.global);
    redact.add(run.secrets);
    requireGlobalKey(command, client);
    Session session(client, run);
    if (run.autoDialect && !command.offline) askDialect(session);
    runInTheServersLine(command, session, {line.positional, line.options}, err, redact);

    if (session.table()) {
        out << redact(*session.table());
    } else {
        const std::string document = evolution::writeJson(session.document());
        out << (run.showKeys ? document : redact(document)) << '\n';
    }
    out.flush();
    err << redact(session.afterword());
    err.flush();
    return kExitOk;
}

}  // namespace

int runProgram(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    // Built outside the try block so that the handler below can still use it.
    Redactor redact(secretsInSight(words));
    try {
        const ParsedLine line = parse(words);
        if (line.help) {
            const Command* command = findCommand(line.command);
            out << (command != nullptr ? commandHelp(*command) : generalHelp());
            return kExitOk;
        }
        return runCommand(line, out, err, redact);
    } catch (...) {
        return reportFailure(std::current_exception(), err, redact);
    }
}

}  // namespace cli
