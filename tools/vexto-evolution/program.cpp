/*
 * Runs one command line from its words to an exit code. runProgram collects the keys it can
 * already see, parses the words, and either prints help or lets runCommand configure a client, run
 * the command on a Session and print what the session holds. One Redactor is shared along the
 * whole path and gains the configured secrets on the way, so error reports hide them as well.
 * Exceptions thrown after the redactor is built end in reportFailure.
 */
#include "program.h"

#include <cstdlib>

#include "command_line.h"
#include "commands.h"
#include "connection.h"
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
    // Both bounds are inclusive: with a least of 1 and a most of 2, one or two arguments pass,
    // while none or three throw.
    if (args.size() < leastArguments(command) || args.size() > mostArguments(command)) {
        const std::string expected =
            command.arguments.empty() ? "no arguments" : std::string(command.arguments);
        throw UsageError(std::string(command.name) + " takes " + expected + " (" +
                         std::to_string(args.size()) + " given)");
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

int runCommand(const ParsedLine& line, std::ostream& out, std::ostream& err, Redactor& redact) {
    if (line.command.empty()) throw UsageError("no command given");
    // The result is dereferenced unchecked, so a name that reaches this point must be one
    // findCommand knows.
    const Command& command = *findCommand(line.command);
    checkArguments(command, line.positional);

    evolution::TApiVaVovazo client;
    RunSettings run = configureClient(client, line.global);
    // This has to come before the dialect request and the command, since either may throw. The
    // redactor belongs to runProgram, so its handler sees the added secrets too.
    redact.add(run.secrets);
    Session session(client, run);
    if (run.autoDialect && !command.offline) askDialect(session);
    command.run(session, {line.positional, line.options});

    // Output starts only after the command has returned, so one that throws leaves `out` empty. A
    // table takes the place of the JSON document and is redacted even with showKeys, which affects
    // the JSON alone.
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
