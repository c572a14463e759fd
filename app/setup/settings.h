// Deployment settings: vexto-whatsapp.ini next to the program, read as an INI file
// is read on Windows (ini_file.h).
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "app/log/log_file.h"
#include "store/lock.h"

namespace app {

struct Settings {
    // [Evolution]
    std::string evolutionApiUrl;
    std::string globalApi;  // empty: none on this desk
    std::string chaveInstanciaPadrao;
    std::string typebotViewerUrl;
    std::string caFile;  // absolute, or empty
    // The request shapes the server takes (VersionAPI); empty: asked of the server.
    std::optional<evolution::TVersionOption> versionApi;
    // [Dispatch]
    int intervalMs = 5000;
    int waitMs = 3000;
    int waitCTeMs = 6000;
    int fullScanEveryS = 60;  // 0: the queue is read at every tick
    int retryForS = 3600;     // a passing failure is retried this long; 0: final at once
    int retryPauseS = 30;     // the first pause before a retry; doubles up to 15 min
    // The instance not connected this long ends the program; 0: at the first look.
    int notConnectedForS = 600;
    // [Deliveries] A sent message without a delivery receipt this long is "não entregue".
    int notDeliveredAfterS = 4 * 3600;
    int firstLookAfterS = 60;  // the first status request; the later ones scale with it
    int keepDays = 90;         // older rows leave the record (0: they stay)
    // Sent documents kept for a resend (0: deleted at once).
    int keepDocumentsDays = 7;
    // [Tables]
    std::string oemCodePage = "CP850";
    store::LockScheme lockScheme = store::LockScheme::All;
    // [Ui]
    int messageBoxTimeoutMs = 0;
    // [Http], given in seconds: limits of one exchange with the server (the
    // client's own defaults unless set).
    evolution::TimeoutSettings httpTimeouts;
    // [Log]: where the log file goes (the program folder unless set), whether it is
    // written at all, and its rotation.
    LogSettings log;
};

// Outcome of reading the settings file: the settings, or the text to show the
// user (it names the offending key and the file and says what the key takes,
// never a value; a CA file that cannot be used is named).
struct SettingsResult {
    std::optional<Settings> settings;
    QString error;
};

// Reads and validates `iniPath`; a relative CAFile is taken from `programFolder`.
SettingsResult loadSettings(const QString& iniPath, const QString& programFolder);

// The [Log] section alone, each value that cannot be read left at its default:
// even a settings file that stops the program must not stop its log.
LogSettings logSettingsOf(const QString& iniPath, const QString& programFolder);

// The message boxes' time-out alone (0 when it cannot be read): even a settings
// file that stops the program must not leave an unattended machine on its box.
int messageBoxTimeoutOf(const QString& iniPath);

// True when group or other users may read the file: its mode bits on Linux, its
// access list on Windows (read granted to Everyone, Users, Authenticated Users or
// the guests). One file per system: settings_access_posix.cpp,
// settings_access_windows.cpp, which also gives the warning's text for its system.
bool readableByOthers(const QString& path);
QString readableByOthersWarning();

// Whether `settings` hold a key (the global one or the default instance's).
bool holdsKey(const Settings& settings);
// The warning's condition: a file that holds a key and that others may read.
bool keysReadableByOthers(const Settings& settings, const QString& path);

// Every key the file may hold, as "Section/Key", in the order of the rules.
std::vector<std::string> settingKeys();

// The checks of the values that have no default.
bool isValidEvolutionApiUrl(const std::string& url);
bool isValidGlobalKey(const std::string& key);
bool isValidInstanceKey(const std::string& key);

}  // namespace app
