#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <functional>
#include <regex>

#include "messages.h"

namespace app {
namespace {

bool allOf(const std::string& text, size_t length, const std::function<bool(char)>& allowed) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLowerAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// One key of the file: where it lives, and how to take its text apart.
struct KeyRule {
    const char* key;
    bool required;
    std::function<bool(const std::string&)> valid;
    std::function<void(Settings&, const std::string&)> store;
};

bool isPositiveInt(const std::string& text, int minimum) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoi(text) >= minimum;
}

std::function<bool(const std::string&)> intAtLeast(int minimum) {
    return [minimum](const std::string& text) { return isPositiveInt(text, minimum); };
}

std::function<bool(const std::string&)> intAtMost(int minimum, int maximum) {
    return [minimum, maximum](const std::string& text) {
        return isPositiveInt(text, minimum) && std::stoi(text) <= maximum;
    };
}

// A limit of zero would mean "none" to the HTTP library; a day is already
// far beyond any answer worth waiting for.
std::function<bool(const std::string&)> secondsLimit() {
    constexpr int kOneDay = 86400;
    return [](const std::string& text) {
        return isPositiveInt(text, 1) && std::stoi(text) <= kOneDay;
    };
}

// Seconds in the file, `scale` units per second in the client's limits.
std::function<void(Settings&, const std::string&)> secondsInto(
    long evolution::TimeoutSettings::*limit, long scale) {
    return [limit, scale](Settings& s, const std::string& text) {
        s.httpTimeouts.*limit = std::stol(text) * scale;
    };
}

std::function<void(Settings&, const std::string&)> intInto(int Settings::*member) {
    return [member](Settings& s, const std::string& text) { s.*member = std::stoi(text); };
}

std::function<void(Settings&, const std::string&)> textInto(std::string Settings::*member) {
    return [member](Settings& s, const std::string& text) { s.*member = text; };
}

bool anyText(const std::string&) { return true; }

// Each spelling a person may use for a switch, and what it means.
const struct {
    const char* text;
    bool on;
} kSwitchWords[] = {{"1", true},  {"true", true},   {"sim", true},  {"on", true},
                    {"0", false}, {"false", false}, {"nao", false}, {"off", false}};

std::optional<bool> switchValue(const std::string& text) {
    const QString lower = QString::fromStdString(text).toLower();
    for (const auto& word : kSwitchWords) {
        if (lower == QLatin1String(word.text)) return word.on;
    }
    return std::nullopt;
}

bool isSwitch(const std::string& text) { return switchValue(text).has_value(); }

// Below this a file would hold a handful of lines.
constexpr int kSmallestLogBytes = 1024;
constexpr int kMostKeptLogs = 99;

bool isCodePageName(const std::string& text) {
    static const std::regex pattern("[A-Za-z0-9_.:-]{1,40}");
    return std::regex_match(text, pattern);
}

bool isLockSchemeName(const std::string& text) { return store::lockSchemeNamed(text).has_value(); }

void lockSchemeInto(Settings& s, const std::string& text) {
    s.lockScheme = *store::lockSchemeNamed(text);
}

// "auto" leaves the line to the server's own answer; V1 and V2 fix it.
struct VersionName {
    const char* name;
    std::optional<evolution::TVersionOption> line;
};
const VersionName kVersionNames[] = {{"auto", std::nullopt},
                                     {"V1", evolution::TVersionOption::V1},
                                     {"V2", evolution::TVersionOption::V2}};

const VersionName* versionNamed(const std::string& text) {
    const QString given = QString::fromStdString(text);
    for (const VersionName& entry : kVersionNames) {
        if (given.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return &entry;
    }
    return nullptr;
}

bool isVersionName(const std::string& text) { return versionNamed(text) != nullptr; }

void versionInto(Settings& s, const std::string& text) { s.versionApi = versionNamed(text)->line; }

bool isHttpsUrlOrEmpty(const std::string& text) {
    return text.empty() || text.rfind("https://", 0) == 0;
}

const std::vector<KeyRule>& rules() {
    static const std::vector<KeyRule> table = {
        {"Evolution/EvolutionApiURL", true, isValidEvolutionApiUrl,
         textInto(&Settings::evolutionApiUrl)},
        {"Evolution/GlobalAPI", true, isValidGlobalKey, textInto(&Settings::globalApi)},
        {"Evolution/ChaveInstanciaPadrao", true, isValidInstanceKey,
         textInto(&Settings::chaveInstanciaPadrao)},
        {"Evolution/TypebotViewerURL", false, isHttpsUrlOrEmpty,
         textInto(&Settings::typebotViewerUrl)},
        {"Evolution/CAFile", false, anyText, textInto(&Settings::caFile)},
        {"Evolution/VersionAPI", false, isVersionName, versionInto},
        {"Dispatch/IntervalMs", false, intAtLeast(1), intInto(&Settings::intervalMs)},
        {"Dispatch/WaitMs", false, intAtLeast(0), intInto(&Settings::waitMs)},
        {"Dispatch/WaitCTeMs", false, intAtLeast(0), intInto(&Settings::waitCTeMs)},
        {"Dispatch/FullScanEveryS", false, intAtMost(0, 86400), intInto(&Settings::fullScanEveryS)},
        {"Dispatch/RetryForS", false, intAtMost(0, 604800), intInto(&Settings::retryForS)},
        {"Dispatch/RetryPauseS", false, intAtMost(1, 3600), intInto(&Settings::retryPauseS)},
        {"Tables/OemCodePage", false, isCodePageName, textInto(&Settings::oemCodePage)},
        {"Tables/LockScheme", false, isLockSchemeName, lockSchemeInto},
        {"Ui/MessageBoxTimeoutMs", false, intAtLeast(0), intInto(&Settings::messageBoxTimeoutMs)},
        {"Http/ConnectTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::connectMs, 1000)},
        {"Http/RequestTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::requestMs, 1000)},
        {"Http/StallTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::stallSeconds, 1)},
        {"Log/Enabled", false, isSwitch,
         [](Settings& s, const std::string& text) { s.log.enabled = *switchValue(text); }},
        {"Log/Folder", false, anyText,
         [](Settings& s, const std::string& text) { s.log.folder = text; }},
        {"Log/MaxBytes", false, intAtLeast(kSmallestLogBytes),
         [](Settings& s, const std::string& text) { s.log.maxBytes = std::stoll(text); }},
        {"Log/Keep", false,
         [](const std::string& text) {
             return isPositiveInt(text, 0) && std::stoi(text) <= kMostKeptLogs;
         },
         [](Settings& s, const std::string& text) { s.log.keep = std::stoi(text); }},
    };
    return table;
}

QString invalidKey(const char* key, const QString& iniPath) {
    QString shown = QString::fromLatin1(key);
    shown.replace(QLatin1Char('/'), QLatin1String("] "));
    return QString::fromUtf8(texto::kConfiguracaoInvalida) + QLatin1Char('[') + shown +
           QString::fromUtf8(texto::kNoArquivo) + iniPath;
}

// A relative CA file is relative to the program, not to whatever folder the
// business application started us from.
QString resolveCaFile(const std::string& caFile, const QString& programFolder) {
    if (caFile.empty()) return {};
    const QString path = QString::fromStdString(caFile);
    return QDir::isAbsolutePath(path) ? path : QDir(programFolder).filePath(path);
}

// A relative log folder, like the CA file, is taken from the program's folder.
void resolveLogFolder(LogSettings& log, const QString& programFolder) {
    const QString folder = QString::fromStdString(log.folder);
    log.folder = (folder.isEmpty()               ? programFolder
                  : QDir::isAbsolutePath(folder) ? folder
                                                 : QDir(programFolder).filePath(folder))
                     .toStdString();
}

// The text of one key, when it is there as a single value.
std::optional<std::string> keyText(const QSettings& ini, const char* key) {
    const QVariant value = ini.value(QString::fromLatin1(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().trimmed().toStdString();
}

}  // namespace

LogSettings logSettingsOf(const QString& iniPath, const QString& programFolder) {
    Settings settings;
    if (QFileInfo(iniPath).isReadable()) {
        const QSettings ini(iniPath, QSettings::IniFormat);
        for (const KeyRule& rule : rules()) {
            if (!QString::fromLatin1(rule.key).startsWith(QLatin1String("Log/"))) continue;
            const std::optional<std::string> text = keyText(ini, rule.key);
            if (text && !text->empty() && rule.valid(*text)) rule.store(settings, *text);
        }
    }
    resolveLogFolder(settings.log, programFolder);
    return settings.log;
}

bool isValidGlobalKey(const std::string& key) { return allOf(key, 32, isHexDigit); }

bool isValidInstanceKey(const std::string& key) { return allOf(key, 22, isLowerAlnum); }

bool isValidEvolutionApiUrl(const std::string& url) {
    static const std::regex pattern(
        "https://"
        "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*"
        "|\\[[0-9A-Fa-f:.]+\\])(:([0-9]{1,5}))?");
    std::smatch match;
    if (!std::regex_match(url, match, pattern)) return false;
    if (match[6].matched) {
        const int port = std::stoi(match[6].str());
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

SettingsResult loadSettings(const QString& iniPath, const QString& programFolder) {
    const QFileInfo file(iniPath);
    if (!file.isFile() || !file.isReadable()) {
        return {std::nullopt, QString::fromUtf8(texto::kConfiguracaoAusente) + iniPath};
    }
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        return {std::nullopt, QString::fromUtf8(texto::kConfiguracaoAusente) + iniPath};
    }
    Settings settings;
    for (const KeyRule& rule : rules()) {
        const QVariant value = ini.value(QString::fromLatin1(rule.key));
        // A value with a comma comes back as a list: never a valid entry here.
        if (value.isValid() && value.typeId() != QMetaType::QString) {
            return {std::nullopt, invalidKey(rule.key, iniPath)};
        }
        const std::string text = value.toString().trimmed().toStdString();
        if (!value.isValid() || text.empty()) {
            if (rule.required) return {std::nullopt, invalidKey(rule.key, iniPath)};
            continue;
        }
        if (!rule.valid(text)) return {std::nullopt, invalidKey(rule.key, iniPath)};
        rule.store(settings, text);
    }
    settings.caFile = resolveCaFile(settings.caFile, programFolder).toStdString();
    resolveLogFolder(settings.log, programFolder);
    if (!settings.caFile.empty() &&
        !QFileInfo(QString::fromStdString(settings.caFile)).isReadable()) {
        return {std::nullopt, invalidKey("Evolution/CAFile", iniPath)};
    }
    return {settings, {}};
}

}  // namespace app
