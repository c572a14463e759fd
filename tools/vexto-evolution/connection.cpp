#include "connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "app/setup/launch.h"
#include "app/setup/settings.h"
#include "failure.h"

namespace cli {

namespace {

constexpr std::array kGlobalOptions = {
    OptionDef{"ini", "ARQUIVO",
              "o arquivo de configuração do programa ([Evolution] EvolutionApiURL, GlobalAPI, "
              "CAFile, TypebotViewerURL, VersionAPI, e ChaveInstanciaPadrao como a chave da "
              "instância padrão tarvo)"},
    OptionDef{"url", "URL", "endereço base do servidor (EvolutionApiURL)"},
    OptionDef{"global-key", "CHAVE",
              "a chave global do servidor (GlobalAPI); veja EVOLUTION_GLOBAL_KEY"},
    OptionDef{"ca-file", "ARQUIVO", "arquivo PEM com uma CA a mais em que confiar (CAFile)"},
    OptionDef{"instance", "NOME", "a instância (NomeInstancia)"},
    OptionDef{"key", "CHAVE", "a chave da instância (ChaveApi); veja EVOLUTION_INSTANCE_KEY"},
    OptionDef{"dialect", "v1|v2|unknown|auto",
              "dialeto da API (VersionAPI), padrão auto: a versão do servidor decide"},
    OptionDef{"country", "CODIGO", "código do país dos telefones (CodigoPais), padrão 55"},
    OptionDef{"ddd", "CODIGO", "DDD dos telefones curtos (DDDPadrao), padrão 99"},
    OptionDef{"typebot-url", "URL", "endereço base do visualizador do Typebot (TypebotViewerURL)"},
    OptionDef{"timeout", "SEGUNDOS",
              "espera máxima por uma resposta, e pelo evento de uma operação em segundo plano"},
    OptionDef{"show-keys", "",
              "mostra as chaves de instância das respostas (ocultas sem esta opção)"},
};

// The program's VersionAPI, as --dialect spells it: the same line as the program speaks.
std::string dialectOfSetting(const std::optional<evolution::TVersionOption>& line) {
    if (!line) return "auto";
    return *line == evolution::TVersionOption::V2 ? "v2" : "v1";
}

// What the settings file gives beside the client's own settings.
struct FromSettingsFile {
    std::string dialect;             // VersionAPI as a --dialect value
    std::string defaultInstanceKey;  // ChaveInstanciaPadrao
};

// The file read and checked by the program's own rules, key by key (the installation
// check must refuse what the program would refuse, in the same words); a relative
// CAFile is taken from the file's folder, which is the program's.
FromSettingsFile readSettingsFile(evolution::TApiVaVovazo& client, const std::string& path) {
    const QString file = QString::fromStdString(path);
    const app::SettingsResult read =
        app::loadSettings(file, QFileInfo(file).absoluteDir().absolutePath());
    if (!read.settings) throw SettingsError(read.error.toStdString());
    const app::Settings& settings = *read.settings;
    client.setEvolutionApiURL(settings.evolutionApiUrl);
    if (!settings.globalApi.empty()) client.setGlobalAPI(settings.globalApi);
    if (!settings.caFile.empty()) client.setCAFile(settings.caFile);
    if (!settings.typebotViewerUrl.empty()) client.setTypebotViewerURL(settings.typebotViewerUrl);
    return {dialectOfSetting(settings.versionApi), settings.chaveInstanciaPadrao};
}

// As the program does: the default instance goes with the settings file's key, unless a
// key was given on the line or in the environment.
void takeDefaultInstanceKey(evolution::TApiVaVovazo& client, const std::string& key) {
    if (key.empty() || !client.ChaveApi().empty()) return;
    if (client.NomeInstancia() == app::kInstanciaPadrao) client.setChaveApi(key);
}

// A variable that is set but empty gives an empty string, not nullopt, so takeValue() still lets
// it replace the key from the settings file. The text is copied because the buffer getenv()
// returns may change later.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

evolution::TVersionOption dialectOf(const std::string& text, bool& autoDialect) {
    autoDialect = text == "auto";
    if (text == "v1" || autoDialect) return evolution::TVersionOption::V1;
    if (text == "v2") return evolution::TVersionOption::V2;
    if (text == "unknown") return evolution::TVersionOption::Unknown;
    throw UsageError("--dialect leva v1, v2, unknown ou auto, e não \"" + text + "\"");
}

long secondsOf(const std::string& text) {
    long seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > 86400) {
        throw UsageError("--timeout leva segundos inteiros de 1 a 86400, e não \"" + text + "\"");
    }
    return seconds;
}

// A value from the line, else from the environment, else what is there.
void takeValue(const OptionValues& options, const char* option, const char* variable,
               evolution::TApiVaVovazo& client,
               void (evolution::TApiVaVovazo::*store)(std::string)) {
    std::optional<std::string> value;
    if (variable != nullptr) value = environment(variable);
    // Read after the environment so that the option wins; "--key=" counts as given and stores an
    // empty key.
    if (hasOption(options, option)) value = optionValue(options, option);
    if (value) (client.*store)(*value);
}

void rememberSecret(std::vector<std::string>& secrets, const std::string& key) {
    // When both keys are the same text the list holds it once.
    if (!key.empty() && std::find(secrets.begin(), secrets.end(), key) == secrets.end()) {
        secrets.push_back(key);
    }
}

}  // namespace

std::span<const OptionDef> globalOptions() { return kGlobalOptions; }

const char* dialectName(evolution::TVersionOption version) {
    switch (version) {
        case evolution::TVersionOption::V1:
            return "V1";
        case evolution::TVersionOption::V2:
            return "V2";
        case evolution::TVersionOption::Unknown:
            // Leaving the switch here shares the final return with any value outside the
            // enumerators.
            break;
    }
    return "Unknown";
}

RunSettings configureClient(evolution::TApiVaVovazo& client, const OptionValues& options) {
    using evolution::TApiVaVovazo;
    RunSettings run;
    std::string dialect = "auto";  // as the program does unless told otherwise
    FromSettingsFile fromFile;
    if (hasOption(options, "ini")) {
        fromFile = readSettingsFile(client, optionValue(options, "ini"));
        dialect = fromFile.dialect;
    }
    takeValue(options, "url", nullptr, client, &TApiVaVovazo::setEvolutionApiURL);
    takeValue(options, "global-key", kGlobalKeyVariable, client, &TApiVaVovazo::setGlobalAPI);
    takeValue(options, "ca-file", nullptr, client, &TApiVaVovazo::setCAFile);
    takeValue(options, "instance", nullptr, client, &TApiVaVovazo::setNomeInstancia);
    takeValue(options, "key", kInstanceKeyVariable, client, &TApiVaVovazo::setChaveApi);
    takeDefaultInstanceKey(client, fromFile.defaultInstanceKey);
    takeValue(options, "country", nullptr, client, &TApiVaVovazo::setCodigoPais);
    takeValue(options, "ddd", nullptr, client, &TApiVaVovazo::setDDDPadrao);
    takeValue(options, "typebot-url", nullptr, client, &TApiVaVovazo::setTypebotViewerURL);
    if (hasOption(options, "dialect")) dialect = optionValue(options, "dialect");
    client.setVersionAPI(dialectOf(dialect, run.autoDialect));
    evolution::TimeoutSettings timeouts = client.Timeouts();
    if (hasOption(options, "timeout")) {
        timeouts.requestMs = secondsOf(optionValue(options, "timeout")) * 1000;
        timeouts.connectMs = std::min(timeouts.connectMs, timeouts.requestMs);
        client.setTimeouts(timeouts);
    }
    // A worker's exchange is bounded by the component's own limits; the wait
    // only adds room for the connection and the hand-over.
    run.eventWait = std::chrono::milliseconds(timeouts.requestMs + timeouts.connectMs + 2000);
    run.showKeys = hasOption(options, "show-keys");
    rememberSecret(run.secrets, client.GlobalAPI());
    rememberSecret(run.secrets, client.ChaveApi());
    return run;
}

}  // namespace cli
