/*
 * Reads the settings file through one table of rules, in which a key has a check for its text and
 * a function that stores it. loadSettings walks the whole table and stops at the first value that
 * fails, then makes the file paths absolute and tries the CA file. readableKeys walks the same
 * table for one prefix and skips what fails, which serves the log and the message boxes when the
 * full load is refused. The store functions convert without testing again, so a rule's check must
 * run before its store.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <regex>

#include "api/ca_file.h"
#include "app/texts/messages.h"
#include "ini_file.h"

namespace app {
namespace {

// The length is settled first, so `allowed` sees characters only of a text of the right size.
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

// What a key takes, and the words that say so when its value is not that.
struct Check {
    // Tells whether the raw text is acceptable; `expected` is shown to the user after a refusal.
    std::function<bool(const std::string&)> valid;
    std::string expected;
};

// One key of the file: where it lives, and how to take its text apart.
struct KeyRule {
    // Written as "Section/Key"; invalidKey relies on the slash to show the section in brackets.
    const char* key;
    bool required;
    Check check;
    // Called only with text that `check` accepted. It may therefore dereference an optional or
    // convert a number without a test of its own.
    std::function<void(Settings&, const std::string&)> store;
};

// Digits alone, with no sign or blank. Nine of them reach at most 999999999, which fits a 32-bit
// int, so the std::stoi and std::stol calls after this check cannot overflow.
bool isWholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// There is no maximum of its own, but isWholeNumber still caps the value at 999999999. It must
// stand before std::stoi, which throws on text that is not a number.
Check intAtLeast(int minimum) {
    return {[minimum](const std::string& t) { return isWholeNumber(t) && std::stoi(t) >= minimum; },
            std::string(texto::kEsperadoInteiro) + std::string(texto::kAPartirDe) +
                std::to_string(minimum)};
}

// Both ends are included: intFromTo(1, 3600) takes "1" and "3600" and refuses "0" and "3601".
Check intFromTo(int minimum, int maximum) {
    return {[minimum, maximum](const std::string& t) {
                return isWholeNumber(t) && std::stoi(t) >= minimum && std::stoi(t) <= maximum;
            },
            std::string(texto::kEsperadoInteiro) + std::string(texto::kDe) +
                std::to_string(minimum) + std::string(texto::kA) + std::to_string(maximum)};
}

// A limit of zero would mean "none" to the HTTP library; a day is already
// far beyond any answer worth waiting for.
Check secondsLimit() {
    // The bound also keeps secondsInto's product small: 86400 * 1000 is 86400000, within the
    // 32-bit long of Windows.
    constexpr int kOneDay = 86400;
    return intFromTo(1, kOneDay);
}

// Seconds in the file, `scale` units per second in the client's limits.
std::function<void(Settings&, const std::string&)> secondsInto(
    long evolution::TimeoutSettings::*limit, long scale) {
    // The pointer to member picks which limit is written. With "10" in the file, a scale of 1000
    // stores 10000 in connectMs, while a scale of 1 stores 10 in stallSeconds.
    return [limit, scale](Settings& s, const std::string& text) {
        s.httpTimeouts.*limit = std::stol(text) * scale;
    };
}

// The member is chosen when the table is built and the Settings object when the rule runs, so one
// function serves all the plain int keys.
std::function<void(Settings&, const std::string&)> intInto(int Settings::*member) {
    return [member](Settings& s, const std::string& text) { s.*member = std::stoi(text); };
}

std::function<void(Settings&, const std::string&)> textInto(std::string Settings::*member) {
    return [member](Settings& s, const std::string& text) { s.*member = text; };
}

// Accepts whatever is written; for the CA file, loadSettings tries the file itself once its path
// is resolved.
const Check kAnyPath{[](const std::string&) { return true; }, {}};

// Each spelling a person may use for a switch, and what it means.
const struct {
    const char* text;
    bool on;
} kSwitchWords[] = {{"1", true},  {"true", true},   {"sim", true},  {"on", true},
                    {"0", false}, {"false", false}, {"nao", false}, {"off", false}};

// Case does not matter: "Sim" is lowered to "sim" and gives true. A word outside the table gives
// no value, which kSwitch turns into a refusal, so that a misspelt switch is not taken for off.
std::optional<bool> switchValue(const std::string& text) {
    const QString lower = QString::fromStdString(text).toLower();
    for (const auto& word : kSwitchWords) {
        if (lower == QLatin1String(word.text)) return word.on;
    }
    return std::nullopt;
}

const Check kSwitch{[](const std::string& t) { return switchValue(t).has_value(); },
                    texto::kEsperadoSimNao};

// Below this a file would hold a handful of lines.
constexpr int kSmallestLogBytes = 1024;
constexpr int kMostKeptLogs = 99;

const Check kCodePageName{[](const std::string& t) {
                              // Static, so the pattern is compiled once, at the first check.
                              // regex_match wants the whole text to fit, not a part of it.
                              static const std::regex pattern("[A-Za-z0-9_.:-]{1,40}");
                              return std::regex_match(t, pattern);
                          },
                          texto::kEsperadoPaginaDeCodigo};

const Check kLockSchemeName{
    [](const std::string& t) { return store::lockSchemeNamed(t).has_value(); },
    texto::kEsperadoTravas};

// The dereference relies on kLockSchemeName having accepted this same text just before.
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

// Points into the static table, so the result stays valid. A null pointer means no such name,
// which differs from "auto": that is an entry found, whose `line` is empty.
const VersionName* versionNamed(const std::string& text) {
    const QString given = QString::fromStdString(text);
    for (const VersionName& entry : kVersionNames) {
        if (given.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return &entry;
    }
    return nullptr;
}

const Check kVersionName{[](const std::string& t) { return versionNamed(t) != nullptr; },
                         texto::kEsperadoVersao};

// Not tested for null, because kVersionName refuses the names versionNamed does not find.
void versionInto(Settings& s, const std::string& text) { s.versionApi = versionNamed(text)->line; }

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test.
const Check kHttpsUrl{[](const std::string& t) { return t.rfind("https://", 0) == 0; },
                      texto::kEsperadoHttps};

// Built at the first call and shared by the full load, the partial reads and settingKeys. The
// order matters to the user: when several keys are wrong, loadSettings reports the one that comes
// first here.
const std::vector<KeyRule>& rules() {
    static const std::vector<KeyRule> table = {
        {"Evolution/EvolutionApiURL",
         true,
         {isValidEvolutionApiUrl, texto::kEsperadoEndereco},
         textInto(&Settings::evolutionApiUrl)},
        // The server's master key: only a desk that creates instances needs it. Dispatch runs
        // on the instance key alone, and the set-up window asks for it when the file has none.
        {"Evolution/GlobalAPI",
         false,
         {isValidGlobalKey, texto::kEsperadoChaveGlobal},
         textInto(&Settings::globalApi)},
        {"Evolution/ChaveInstanciaPadrao",
         true,
         {isValidInstanceKey, texto::kEsperadoChaveInstancia},
         textInto(&Settings::chaveInstanciaPadrao)},
        {"Evolution/TypebotViewerURL", false, kHttpsUrl, textInto(&Settings::typebotViewerUrl)},
        {"Evolution/CAFile", false, kAnyPath,
         [](Settings& s, const std::string& text) { s.caFile = pathAsWritten(text); }},
        {"Evolution/VersionAPI", false, kVersionName, versionInto},
        {"Dispatch/IntervalMs", false, intAtLeast(1), intInto(&Settings::intervalMs)},
        {"Dispatch/WaitMs", false, intAtLeast(0), intInto(&Settings::waitMs)},
        {"Dispatch/WaitCTeMs", false, intAtLeast(0), intInto(&Settings::waitCTeMs)},
        {"Dispatch/FullScanEveryS", false, intFromTo(0, 86400), intInto(&Settings::fullScanEveryS)},
        {"Dispatch/RetryForS", false, intFromTo(0, 604800), intInto(&Settings::retryForS)},
        {"Dispatch/RetryPauseS", false, intFromTo(1, 3600), intInto(&Settings::retryPauseS)},
        {"Dispatch/NotConnectedForS", false, intFromTo(0, 86400),
         intInto(&Settings::notConnectedForS)},
        {"Deliveries/NotDeliveredAfterS", false, intFromTo(1, 259200),
         intInto(&Settings::notDeliveredAfterS)},
        {"Deliveries/FirstLookAfterS", false, intFromTo(1, 3600),
         intInto(&Settings::firstLookAfterS)},
        {"Deliveries/KeepDays", false, intFromTo(0, 3650), intInto(&Settings::keepDays)},
        {"Deliveries/KeepDocumentsDays", false, intFromTo(0, 3650),
         intInto(&Settings::keepDocumentsDays)},
        {"Tables/OemCodePage", false, kCodePageName, textInto(&Settings::oemCodePage)},
        {"Tables/LockScheme", false, kLockSchemeName, lockSchemeInto},
        {"Ui/MessageBoxTimeoutMs", false, intAtLeast(0), intInto(&Settings::messageBoxTimeoutMs)},
        {"Http/ConnectTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::connectMs, 1000)},
        {"Http/RequestTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::requestMs, 1000)},
        {"Http/StallTimeoutS", false, secondsLimit(),
         secondsInto(&evolution::TimeoutSettings::stallSeconds, 1)},
        {"Log/Enabled", false, kSwitch,
         [](Settings& s, const std::string& text) { s.log.enabled = *switchValue(text); }},
        {"Log/Console", false, kSwitch,
         [](Settings& s, const std::string& text) { s.log.console = *switchValue(text); }},
        {"Log/Folder", false, kAnyPath,
         [](Settings& s, const std::string& text) { s.log.folder = pathAsWritten(text); }},
        {"Log/MaxBytes", false, intAtLeast(kSmallestLogBytes),
         [](Settings& s, const std::string& text) { s.log.maxBytes = std::stoll(text); }},
        {"Log/Keep", false, intFromTo(0, kMostKeptLogs),
         [](Settings& s, const std::string& text) { s.log.keep = std::stoi(text); }},
    };
    return table;
}

// Names the key and the file, and says why; never the value, which may be a key.
QString invalidKey(const char* key, const QString& iniPath, const std::string& why) {
    // "Evolution/CAFile" is shown as "[Evolution] CAFile": the slash becomes the closing bracket
    // and a blank, and the opening bracket is added below.
    QString shown = QString::fromLatin1(key);
    shown.replace(QLatin1Char('/'), QLatin1String("] "));
    return QString::fromUtf8(texto::kConfiguracaoInvalida) + QLatin1Char('[') + shown +
           QString::fromUtf8(texto::kNoArquivo) + QDir::toNativeSeparators(iniPath) +
           QStringLiteral(" (") + QString::fromStdString(why) + QLatin1Char(')');
}

// A relative CA file is relative to the program, not to whatever folder the
// business application started us from.
QString resolveCaFile(const std::string& caFile, const QString& programFolder) {
    // An unset file must stay empty, which caFileProblem takes as nothing to check. Joined to the
    // folder, it would become the folder's own path.
    if (caFile.empty()) return {};
    const QString path = QString::fromStdString(caFile);
    return QDir::isAbsolutePath(path) ? path : QDir(programFolder).filePath(path);
}

// A relative log folder, like the CA file, is taken from the program's folder.
void resolveLogFolder(LogSettings& log, const QString& programFolder) {
    // Unlike the CA file, an empty folder has a meaning here: the program's folder.
    const QString folder = QString::fromStdString(log.folder);
    log.folder = (folder.isEmpty()               ? programFolder
                  : QDir::isAbsolutePath(folder) ? folder
                                                 : QDir(programFolder).filePath(folder))
                     .toStdString();
}

// Why the CA file named cannot be used; empty when it can. The same reading and the same
// check as the request frame makes before each exchange.
std::string caFileProblem(const std::string& caFile) {
    // Reads the file there and then, so the path must already be absolute; a relative one would be
    // looked up from the current folder.
    if (caFile.empty()) return {};
    const std::string shown =
        QDir::toNativeSeparators(QString::fromStdString(caFile)).toStdString();
    switch (evolution::readCaFile(caFile).fault) {
        case evolution::CaFileFault::None:
            return {};
        case evolution::CaFileFault::Missing:
            return texto::kArquivoNaoEncontrado + shown;
        case evolution::CaFileFault::Unreadable:
            return texto::kArquivoIlegivel + shown;
        case evolution::CaFileFault::NoCertificate:
            return texto::kArquivoSemCertificado + shown;
    }
    return {};
}

std::optional<IniFile> readIni(const QString& iniPath) {
    QFile file(iniPath);
    // A missing path or a folder ends here, as does a file that cannot be opened. Callers get no
    // value, which is not the same as an empty file.
    if (!QFileInfo(iniPath).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return IniFile::parse(file.readAll().toStdString());
}

// The keys whose names start with `prefix`, each value that cannot be read left at its
// default: for what must work even when the file as a whole stops the program.
Settings readableKeys(const QString& iniPath, const char* prefix) {
    // Starts from the defaults, which are also the answer when the file cannot be read at all.
    Settings settings;
    if (const std::optional<IniFile> ini = readIni(iniPath)) {
        for (const KeyRule& rule : rules()) {
            if (!QString::fromLatin1(rule.key).startsWith(QLatin1String(prefix))) continue;
            const std::optional<std::string> text = ini->value(rule.key);
            // The same check and store as in loadSettings, but a failure only skips the key: a bad
            // Log/Keep keeps its default while a good Log/Folder beside it is still taken.
            if (text && !text->empty() && rule.check.valid(*text)) rule.store(settings, *text);
        }
    }
    return settings;
}

}  // namespace

LogSettings logSettingsOf(const QString& iniPath, const QString& programFolder) {
    // The slash in the prefix limits the match to this one section. readableKeys leaves paths as
    // written, so the folder is resolved separately.
    Settings settings = readableKeys(iniPath, "Log/");
    resolveLogFolder(settings.log, programFolder);
    return settings.log;
}

int messageBoxTimeoutOf(const QString& iniPath) {
    // The whole key serves as the prefix, so faults in other keys have no effect on the answer.
    return readableKeys(iniPath, "Ui/MessageBoxTimeoutMs").messageBoxTimeoutMs;
}

std::vector<std::string> settingKeys() {
    std::vector<std::string> keys;
    for (const KeyRule& rule : rules()) keys.emplace_back(rule.key);
    return keys;
}

bool holdsKey(const Settings& settings) {
    return !settings.globalApi.empty() || !settings.chaveInstanciaPadrao.empty();
}

bool keysReadableByOthers(const Settings& settings, const QString& path) {
    // The file's access is looked up only when there is a key to protect.
    return holdsKey(settings) && readableByOthers(path);
}

// Exactly 32 hexadecimal digits, in either case.
bool isValidGlobalKey(const std::string& key) { return allOf(key, 32, isHexDigit); }

// Exactly 22 characters; unlike the global key, a capital letter is refused.
bool isValidInstanceKey(const std::string& key) { return allOf(key, 22, isLowerAlnum); }

bool isValidEvolutionApiUrl(const std::string& url) {
    // After the scheme comes a host name or a bracketed IPv6 address, then an optional port. A
    // path, or even a closing slash, fails the match. Labels may hold hyphens inside but not at
    // either end.
    static const std::regex pattern(
        "https://"
        "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*"
        "|\\[[0-9A-Fa-f:.]+\\])(:([0-9]{1,5}))?");
    std::smatch match;
    if (!std::regex_match(url, match, pattern)) return false;
    // Group 6 is the port's digits without the colon; a new group placed before it in the pattern
    // would shift the number. Five digits always fit an int but not always a port: ":70000"
    // matches the pattern and is refused here.
    if (match[6].matched) {
        const int port = std::stoi(match[6].str());
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

SettingsResult loadSettings(const QString& iniPath, const QString& programFolder) {
    const std::optional<IniFile> ini = readIni(iniPath);
    if (!ini) return {std::nullopt, QString::fromUtf8(texto::kConfiguracaoAusente) + iniPath};
    Settings settings;
    for (const KeyRule& rule : rules()) {
        // A key that is absent and one with nothing after the equals sign are treated alike: an
        // error if required, otherwise the default stays. An empty Dispatch/IntervalMs thus leaves
        // 5000.
        const std::string text = ini->value(rule.key).value_or(std::string());
        if (text.empty()) {
            if (rule.required) {
                return {std::nullopt, invalidKey(rule.key, iniPath, texto::kNaoInformada)};
            }
            continue;
        }
        // One bad value ends the load without settings, even for an optional key, so a mistyped
        // number does not quietly become the default.
        if (!rule.check.valid(text)) {
            return {std::nullopt,
                    invalidKey(rule.key, iniPath, texto::kEsperado + rule.check.expected)};
        }
        rule.store(settings, text);
    }
    // Must come before caFileProblem, so that the file tried is the one the settings will name.
    settings.caFile = resolveCaFile(settings.caFile, programFolder).toStdString();
    resolveLogFolder(settings.log, programFolder);
    // The check by rule accepts any path, so this is where an unusable CA file is refused, under
    // its own key's name.
    if (const std::string problem = caFileProblem(settings.caFile); !problem.empty()) {
        return {std::nullopt, invalidKey("Evolution/CAFile", iniPath, problem)};
    }
    return {settings, {}};
}

}  // namespace app
