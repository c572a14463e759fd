#include "app/setup/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "tables_fixture.h"

namespace {

const char kGoodIni[] =
    "[Evolution]\n"
    "EvolutionApiURL=https://evo.example.com:8443\n"
    "GlobalAPI=0123456789abcdefABCDEF0123456789\n"
    "ChaveInstanciaPadrao=abcdefghij0123456789kl\n";

// The shape of a PEM certificate, as the settings check reads it (no TLS library looks at it
// here): a block whose body is base64 of a DER sequence.
const char kPemCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDCTCCAfGgAwIBAgIUKx0Exemplo0de0Certificado0Para0Testes0Apenas0w\n"
    "DQYJKoZIhvcNAQELBQAwFDESMBAGA1UEAwwJdGVzdGUtY2EwHhcNMjYwMTAxMDAwMDAw\n"
    "-----END CERTIFICATE-----\n";

struct UrlCase {
    const char* url;
    bool valid;
};

TEST(SettingsValidation, EvolutionApiUrlTakesSchemeHostAndPortOnly) {
    const UrlCase cases[] = {
        {"https://evo.example.com", true},
        {"https://evo.example.com:8443", true},
        {"https://127.0.0.1:1", true},
        {"https://localhost:65535", true},
        {"https://[::1]:8443", true},
        {"https://evo-1.example.com", true},
        {"http://evo.example.com", false},
        {"https://evo.example.com/", false},
        {"https://evo.example.com/api", false},
        {"https://evo.example.com:0", false},
        {"https://evo.example.com:65536", false},
        {"https://evo.example.com:", false},
        {"https://", false},
        {"https://user@evo.example.com", false},
        {"https://evo.example.com?x=1", false},
        {"https://-evo.example.com", false},
        {"https://evo..example.com", false},
        {"HTTPS://evo.example.com", false},
        {" https://evo.example.com", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(app::isValidEvolutionApiUrl(c.url), c.valid) << c.url;
    }
}

struct KeyCase {
    const char* key;
    bool validGlobal;
    bool validInstance;
};

TEST(SettingsValidation, KeysHaveTheirLengthAndAlphabet) {
    const KeyCase cases[] = {
        {"0123456789abcdef0123456789ABCDEF", true, false},
        {"0123456789abcdef0123456789abcde", false, false},    // 31
        {"0123456789abcdef0123456789abcdef0", false, false},  // 33
        {"0123456789abcdef0123456789abcdeg", false, false},   // g is no hex digit
        {"abcdefghij0123456789kl", false, true},
        {"abcdefghij0123456789kL", false, false},  // capital letter
        {"abcdefghij0123456789k", false, false},   // 21
        {"abcdefghij0123456789k-", false, false},
        {"", false, false},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(app::isValidGlobalKey(c.key), c.validGlobal) << c.key;
        EXPECT_EQ(app::isValidInstanceKey(c.key), c.validInstance) << c.key;
    }
}

class SettingsFile : public ::testing::Test {
protected:
    QString iniPath() const { return QDir(folder()).filePath("vexto-whatsapp.ini"); }
    QString folder() const { return dir.filePath(QString::number(generation)); }
    // Each load gets a folder of its own: Qt caches settings files by path,
    // size and time, and two cases can share all three.
    app::SettingsResult load(const QByteArray& content) {
        ++generation;
        QDir().mkpath(folder());
        fixture::writeFile(iniPath(), content);
        return app::loadSettings(iniPath(), folder());
    }
    QTemporaryDir dir;
    int generation = 0;
};

TEST_F(SettingsFile, DefaultsApplyWhenOnlyTheRequiredKeysAreGiven) {
    const app::SettingsResult result = load(kGoodIni);
    ASSERT_TRUE(result.settings) << result.error.toStdString();
    const app::Settings& s = *result.settings;
    EXPECT_EQ(s.evolutionApiUrl, "https://evo.example.com:8443");
    EXPECT_EQ(s.globalApi, "0123456789abcdefABCDEF0123456789");
    EXPECT_EQ(s.chaveInstanciaPadrao, "abcdefghij0123456789kl");
    EXPECT_EQ(s.typebotViewerUrl, "");
    EXPECT_EQ(s.caFile, "");
    EXPECT_EQ(s.intervalMs, 5000);
    EXPECT_EQ(s.waitMs, 3000);
    EXPECT_EQ(s.waitCTeMs, 6000);
    EXPECT_EQ(s.oemCodePage, "CP850");
    EXPECT_EQ(s.messageBoxTimeoutMs, 0);
    EXPECT_TRUE(s.log.enabled);
    EXPECT_EQ(s.log.folder, folder().toStdString());
    EXPECT_EQ(s.log.maxBytes, 1024 * 1024);
    EXPECT_EQ(s.log.keep, 5);
}

TEST_F(SettingsFile, TheLogSectionIsReadWithAFolderRelativeToTheProgram) {
    const app::SettingsResult result =
        load(QByteArray(kGoodIni) + "[Log]\nEnabled=0\nFolder=registros\nMaxBytes=2048\nKeep=0\n");
    ASSERT_TRUE(result.settings) << result.error.toStdString();
    const app::LogSettings& log = result.settings->log;
    EXPECT_FALSE(log.enabled);
    EXPECT_EQ(log.folder, QDir(folder()).filePath("registros").toStdString());
    EXPECT_EQ(log.maxBytes, 2048);
    EXPECT_EQ(log.keep, 0);
}

TEST_F(SettingsFile, AFileThatStopsTheProgramStillTellsWhereItsLogGoes) {
    // No required key at all, and one [Log] value that cannot be read.
    load("[Log]\nFolder=/var/log/vexto\nKeep=many\nEnabled=sim\n");
    const app::LogSettings log = app::logSettingsOf(iniPath(), folder());
    EXPECT_TRUE(log.enabled);
    EXPECT_EQ(log.folder, "/var/log/vexto");
    EXPECT_EQ(log.keep, 5);
    const app::LogSettings none = app::logSettingsOf(dir.filePath("missing.ini"), folder());
    EXPECT_TRUE(none.enabled);
    EXPECT_EQ(none.folder, folder().toStdString());
}

TEST_F(SettingsFile, OptionalKeysAreRead) {
    QDir().mkpath(dir.filePath("1"));
    fixture::writeFile(dir.filePath("1/extra-ca.pem"), kPemCertificate);
    const app::SettingsResult result = load(QByteArray(kGoodIni) +
                                            "TypebotViewerURL=https://typebot.example.com\n"
                                            "CAFile=extra-ca.pem\n"
                                            "[Dispatch]\nIntervalMs=250\nWaitMs=0\nWaitCTeMs=40\n"
                                            "[Tables]\nOemCodePage=CP437\n"
                                            "[Ui]\nMessageBoxTimeoutMs=1500\n");
    ASSERT_TRUE(result.settings) << result.error.toStdString();
    const app::Settings& s = *result.settings;
    EXPECT_EQ(s.typebotViewerUrl, "https://typebot.example.com");
    EXPECT_EQ(s.caFile, dir.filePath("1/extra-ca.pem").toStdString());  // relative to the program
    EXPECT_EQ(s.intervalMs, 250);
    EXPECT_EQ(s.waitMs, 0);
    EXPECT_EQ(s.waitCTeMs, 40);
    EXPECT_EQ(s.oemCodePage, "CP437");
    EXPECT_EQ(s.messageBoxTimeoutMs, 1500);
}

TEST_F(SettingsFile, TheRetrySettingsTakeWholeSecondsWithinTheirRange) {
    struct Case {
        const char* key;
        const char* value;  // nullptr: the key left out
        std::optional<int> seconds;
        int app::Settings::*field;
    };
    const Case kCases[] = {
        {"RetryForS", nullptr, 3600, &app::Settings::retryForS},
        {"RetryForS", "0", 0, &app::Settings::retryForS},  // the first failure is final
        {"RetryForS", "604800", 604800, &app::Settings::retryForS},
        {"RetryForS", "604801", std::nullopt, &app::Settings::retryForS},
        {"RetryForS", "-5", std::nullopt, &app::Settings::retryForS},
        {"RetryPauseS", nullptr, 30, &app::Settings::retryPauseS},
        {"RetryPauseS", "1", 1, &app::Settings::retryPauseS},
        {"RetryPauseS", "0", std::nullopt, &app::Settings::retryPauseS},
        {"RetryPauseS", "3601", std::nullopt, &app::Settings::retryPauseS},
        // Not a retry, but the same kind of limit: how long the instance may stay down.
        {"NotConnectedForS", nullptr, 600, &app::Settings::notConnectedForS},
        {"NotConnectedForS", "0", 0, &app::Settings::notConnectedForS},  // the first look ends
        {"NotConnectedForS", "86400", 86400, &app::Settings::notConnectedForS},
        {"NotConnectedForS", "86401", std::nullopt, &app::Settings::notConnectedForS},
        {"NotConnectedForS", "1.5", std::nullopt, &app::Settings::notConnectedForS},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "absent"));
        const QByteArray line =
            c.value ? "[Dispatch]\n" + QByteArray(c.key) + "=" + QByteArray(c.value) + "\n"
                    : QByteArray();
        const app::SettingsResult result = load(kGoodIni + line);
        ASSERT_EQ(result.settings.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_EQ((*result.settings).*c.field, *c.seconds);
        } else {
            EXPECT_TRUE(result.error.contains(QLatin1String(c.key)));
        }
    }
}

TEST_F(SettingsFile, TheFullScanIntervalTakesWholeSecondsUpToADay) {
    struct Case {
        const char* value;  // nullptr: the key left out; empty, as for every key: the default
        std::optional<int> seconds;
    };
    const Case kCases[] = {{nullptr, 60},
                           {"0", 0},
                           {"1", 1},
                           {"86400", 86400},
                           {"86401", std::nullopt},
                           {"-1", std::nullopt},
                           {"1.5", std::nullopt},
                           {"", 60}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        const QByteArray line =
            c.value ? "[Dispatch]\nFullScanEveryS=" + QByteArray(c.value) + "\n" : QByteArray();
        const app::SettingsResult result = load(kGoodIni + line);
        ASSERT_EQ(result.settings.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_EQ(result.settings->fullScanEveryS, *c.seconds);
        } else {
            EXPECT_TRUE(result.error.contains(QLatin1String("FullScanEveryS")));
        }
    }
}

struct BadFileCase {
    const char* what;
    QByteArray content;
    const char* namedKey;  // the key the message must name
};

TEST_F(SettingsFile, ABadOrMissingKeyIsNamedWithTheFileButNotItsValue) {
    const QByteArray url = "EvolutionApiURL=https://evo.example.com\n";
    const QByteArray global = "GlobalAPI=0123456789abcdef0123456789abcdef\n";
    const QByteArray instance = "ChaveInstanciaPadrao=abcdefghij0123456789kl\n";
    const BadFileCase cases[] = {
        {"no url", "[Evolution]\n" + global + instance, "EvolutionApiURL"},
        {"url with path",
         "[Evolution]\nEvolutionApiURL=https://evo.example.com/x\n" + global + instance,
         "EvolutionApiURL"},
        {"global key with a letter beyond f",
         "[Evolution]\n" + url + "GlobalAPI=0123456789abcdef0123456789abcdeg\n" + instance,
         "GlobalAPI"},
        {"short global key", "[Evolution]\n" + url + "GlobalAPI=0123456789abcdef\n" + instance,
         "GlobalAPI"},
        {"empty instance key", "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=\n",
         "ChaveInstanciaPadrao"},
        {"upper-case instance key",
         "[Evolution]\n" + url + global + "ChaveInstanciaPadrao=ABCDEFGHIJ0123456789KL\n",
         "ChaveInstanciaPadrao"},
        {"key in another section", "[Evolution]\n" + url + global + "[Other]\n" + instance,
         "ChaveInstanciaPadrao"},
        {"value with a comma",
         "[Evolution]\n" + url + "GlobalAPI=0123456789abcdef,0123456789abcde\n" + instance,
         "GlobalAPI"},
        {"missing CA file", kGoodIni + QByteArray("CAFile=/nonexistent/ca.pem\n"), "CAFile"},
        {"plain http typebot", kGoodIni + QByteArray("TypebotViewerURL=http://t.example.com\n"),
         "TypebotViewerURL"},
        {"zero interval", kGoodIni + QByteArray("[Dispatch]\nIntervalMs=0\n"), "IntervalMs"},
        {"negative wait", kGoodIni + QByteArray("[Dispatch]\nWaitMs=-1\n"), "WaitMs"},
        {"text wait", kGoodIni + QByteArray("[Dispatch]\nWaitCTeMs=six\n"), "WaitCTeMs"},
        {"negative box time-out", kGoodIni + QByteArray("[Ui]\nMessageBoxTimeoutMs=-5\n"),
         "MessageBoxTimeoutMs"},
        {"odd code page", kGoodIni + QByteArray("[Tables]\nOemCodePage=CP 850\n"), "OemCodePage"},
        {"log cap below a kilobyte", kGoodIni + QByteArray("[Log]\nMaxBytes=1023\n"), "MaxBytes"},
        {"too many old logs", kGoodIni + QByteArray("[Log]\nKeep=100\n"), "Keep"},
        {"log switch not a yes or no", kGoodIni + QByteArray("[Log]\nEnabled=maybe\n"), "Enabled"},
    };
    for (const BadFileCase& c : cases) {
        const app::SettingsResult result = load(c.content);
        EXPECT_FALSE(result.settings) << c.what;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.namedKey)))
            << c.what << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(iniPath())) << c.what;
        EXPECT_FALSE(result.error.contains(QLatin1String("0123456789abcdef"))) << c.what;
    }
}

struct ReasonCase {
    const char* what;
    QByteArray content;
    const char* reason;  // what the message must say besides the key and the file
};

TEST_F(SettingsFile, ARefusedValueSaysWhatTheKeyTakes) {
    const ReasonCase cases[] = {
        {"no default key", "[Evolution]\nEvolutionApiURL=https://evo.example.com\n",
         "(não informada)"},
        {"short global key",
         "[Evolution]\nEvolutionApiURL=https://evo.example.com\nGlobalAPI=0123456789abcdef\n",
         "(esperado: 32 dígitos hexadecimais)"},
        {"pause out of range", kGoodIni + QByteArray("[Dispatch]\nRetryPauseS=3601\n"),
         "(esperado: um número inteiro de 1 a 3600)"},
        {"interval below its least", kGoodIni + QByteArray("[Dispatch]\nIntervalMs=0\n"),
         "(esperado: um número inteiro a partir de 1)"},
        {"request limit beyond a day", kGoodIni + QByteArray("[Http]\nRequestTimeoutS=86401\n"),
         "(esperado: um número inteiro de 1 a 86400)"},
        {"unknown line", kGoodIni + QByteArray("VersionAPI=V3\n"), "(esperado: auto, V1 ou V2)"},
        {"log switch", kGoodIni + QByteArray("[Log]\nEnabled=talvez\n"), "(esperado: 1 ou 0"},
    };
    for (const ReasonCase& c : cases) {
        const app::SettingsResult result = load(c.content);
        EXPECT_FALSE(result.settings) << c.what;
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << result.error.toStdString();
        EXPECT_FALSE(result.error.contains(QLatin1String("0123456789abcdef"))) << c.what;
    }
}

TEST_F(SettingsFile, AMissingCaFileIsNamedAndSaidToBeMissing) {
    const QString missing = dir.filePath("certs/ca-da-empresa.pem");
    const app::SettingsResult result =
        load(QByteArray(kGoodIni) + "CAFile=" + missing.toUtf8() + "   ; the company's CA\n");
    ASSERT_FALSE(result.settings);
    EXPECT_TRUE(result.error.contains(QStringLiteral("[Evolution] CAFile no arquivo ") + iniPath()))
        << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QStringLiteral("(arquivo não encontrado: ") + missing + ")"))
        << result.error.toStdString();

    // There, but a folder.
    QDir().mkpath(missing);
    const app::SettingsResult folder =
        load(QByteArray(kGoodIni) + "CAFile=" + missing.toUtf8() + "\n");
    EXPECT_TRUE(folder.error.contains(QStringLiteral("(arquivo ilegível: ") + missing + ")"))
        << folder.error.toStdString();
}

// A file that holds no certificate (a key, a DER file, a note) is refused at start, as
// the request frame would refuse it at the first exchange; the file is named.
TEST_F(SettingsFile, ACaFileWithoutACertificateIsSaidToBeSo) {
    const struct {
        const char* what;
        const char* bytes;
    } kCases[] = {
        {"a note", "pem"},
        {"a private key",
         "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"
         "-----END PRIVATE KEY-----\n"},
        {"a block cut short", "-----BEGIN CERTIFICATE-----\nMIIDCTCCAfGgAwIBAgIU\n"},
        {"DER bytes", "\x30\x82\x03\x09\x30\x82\x01\xf1"},
    };
    for (const auto& c : kCases) {
        const QString next = dir.filePath(QString::number(generation + 1));
        QDir().mkpath(next);
        const QString path = QDir(next).filePath(QStringLiteral("ca-da-empresa.pem"));
        fixture::writeFile(path, c.bytes);
        const app::SettingsResult result =
            load(QByteArray(kGoodIni) + "CAFile=ca-da-empresa.pem\n");
        ASSERT_FALSE(result.settings) << c.what;
        EXPECT_TRUE(result.error.contains(
            QString::fromUtf8("(o arquivo não contém um certificado (um .pem que começa com "
                              "-----BEGIN CERTIFICATE-----): ") +
            QDir::toNativeSeparators(path) + ")"))
            << c.what << ": " << result.error.toStdString();
    }
}

TEST_F(SettingsFile, PathsAreTakenAsWrittenWithOrWithoutQuotes) {
    QDir().mkpath(dir.filePath("1"));
    fixture::writeFile(dir.filePath("1/ca da empresa.pem"), kPemCertificate);
    const app::SettingsResult result =
        load(QByteArray(kGoodIni) + "CAFile=\"ca da empresa.pem\"\n" +
             "[Log]\nFolder='registros; antigos'  ; quoted: the ';' is part of it\n");
    ASSERT_TRUE(result.settings) << result.error.toStdString();
    EXPECT_EQ(result.settings->caFile, dir.filePath("1/ca da empresa.pem").toStdString());
    EXPECT_EQ(result.settings->log.folder,
              QDir(folder()).filePath("registros; antigos").toStdString());
}

TEST_F(SettingsFile, TheBoxTimeOutIsReadFromAFileThatStopsTheProgram) {
    load("[Ui]\nMessageBoxTimeoutMs=1500\n");
    EXPECT_EQ(app::messageBoxTimeoutOf(iniPath()), 1500);
    load("[Ui]\nMessageBoxTimeoutMs=soon\n");
    EXPECT_EQ(app::messageBoxTimeoutOf(iniPath()), 0);
    EXPECT_EQ(app::messageBoxTimeoutOf(dir.filePath("missing.ini")), 0);
}

TEST_F(SettingsFile, TheLockSchemeNarrowsToOneEngineOrStaysAll) {
    const struct {
        const char* line;  // empty: no LockScheme key at all
        std::optional<store::LockScheme> scheme;
    } cases[] = {
        {"", store::LockScheme::All},
        {"LockScheme=all\n", store::LockScheme::All},
        {"LockScheme=VFP\n", store::LockScheme::VisualFoxPro},
        {"LockScheme=FoxPro\n", store::LockScheme::FoxPro},
        {"LockScheme=clipper\n", store::LockScheme::Clipper},
        {"LockScheme=dbase\n", std::nullopt},
        {"LockScheme=vfp foxpro\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const app::SettingsResult result =
            load(kGoodIni + QByteArray("[Tables]\n") + QByteArray(c.line));
        ASSERT_EQ(result.settings.has_value(), c.scheme.has_value()) << c.line;
        if (c.scheme) {
            EXPECT_EQ(result.settings->lockScheme, *c.scheme) << c.line;
        } else {
            EXPECT_TRUE(result.error.contains(QLatin1String("LockScheme")))
                << result.error.toStdString();
        }
    }
}

TEST_F(SettingsFile, TheVersionApiIsAskedOfTheServerOrFixed) {
    using evolution::TVersionOption;
    const struct {
        const char* line;  // empty: no VersionAPI key at all
        bool valid;
        std::optional<TVersionOption> version;  // empty: auto
    } cases[] = {
        {"", true, std::nullopt},
        {"VersionAPI=auto\n", true, std::nullopt},
        {"VersionAPI=AUTO\n", true, std::nullopt},
        {"VersionAPI=V1\n", true, TVersionOption::V1},
        {"VersionAPI=v2\n", true, TVersionOption::V2},
        {"VersionAPI=V3\n", false, std::nullopt},
        {"VersionAPI=Unknown\n", false, std::nullopt},
        {"VersionAPI=2.2.3\n", false, std::nullopt},
        {"VersionAPI=V1, V2\n", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const app::SettingsResult result = load(kGoodIni + QByteArray(c.line));
        ASSERT_EQ(result.settings.has_value(), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(result.settings->versionApi, c.version) << c.line;
        } else {
            EXPECT_TRUE(result.error.contains(QLatin1String("[Evolution] VersionAPI")))
                << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(iniPath())) << result.error.toStdString();
        }
    }
}

TEST_F(SettingsFile, AMissingFileIsNamed) {
    const app::SettingsResult result = app::loadSettings(iniPath(), folder());
    EXPECT_FALSE(result.settings);
    EXPECT_TRUE(result.error.contains(iniPath()));
}

TEST_F(SettingsFile, PermissionsOpenToOthersAreNoticed) {
    load(kGoodIni);
    const struct {
        QFile::Permissions permissions;
        bool readableByOthers;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, false},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, true},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(iniPath(), c.permissions));
        EXPECT_EQ(app::readableByOthers(iniPath()), c.readableByOthers) << int(c.permissions);
    }
}

}  // namespace
