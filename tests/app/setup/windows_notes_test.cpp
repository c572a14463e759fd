// The two texts the Windows zip carries, as a shop's IT person opens them in Notepad and
// follows them: UTF-8 with a byte-order mark and CR LF; the example settings file lists
// every key the program reads (commented, at its default) and, filled in as LEIA-ME says,
// is taken by the program's own rules; LEIA-ME names every section and key.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "app/setup/settings.h"
#include "tables_fixture.h"

namespace {

QByteArray notes(const char* name) {
    QFile file(QDir(QStringLiteral(VEXTO_WINDOWS_NOTES)).filePath(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WindowsNotes, Utf8WithAByteOrderMarkAndWindowsLineEnds) {
    for (const char* name : {"LEIA-ME.txt", "vexto-whatsapp.ini.exemplo"}) {
        const QByteArray text = notes(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF")) << name;
        EXPECT_EQ(text.count("\r\n"), text.count('\n')) << name;
        EXPECT_TRUE(text.endsWith("\r\n")) << name;
        EXPECT_EQ(QString::fromUtf8(text.mid(3)).toUtf8(), text.mid(3)) << name << " is not UTF-8";
    }
}

TEST(WindowsNotes, TheExampleListsEveryKeyAndIsTakenAsLeiaMeSays) {
    const QString example = QString::fromUtf8(notes("vexto-whatsapp.ini.exemplo"));
    const QString leiaMe = QString::fromUtf8(notes("LEIA-ME.txt"));
    for (const std::string& key : app::settingKeys()) {
        const QString section = QString::fromStdString(key.substr(0, key.find('/')));
        const QString name = QString::fromStdString(key.substr(key.find('/') + 1));
        SCOPED_TRACE(key);
        EXPECT_TRUE(example.contains(QLatin1Char('[') + section + QLatin1Char(']')));
        EXPECT_TRUE(example.contains(QLatin1Char('\n') + name + QLatin1Char('=')) ||
                    example.contains(QStringLiteral("\n;") + name + QLatin1Char('=')));
        EXPECT_TRUE(leiaMe.contains(name + QLatin1Char('='))) << "LEIA-ME.txt, section 6";
    }
    EXPECT_TRUE(leiaMe.contains(QStringLiteral("VXENTREG.dbf")));

    // Step 1.3, as written: the copy with its two values filled in, CAFile as step 1.2 has it.
    QTemporaryDir folder;
    fixture::writeFile(folder.filePath(QStringLiteral("ca-da-empresa.pem")),
                       "-----BEGIN CERTIFICATE-----\n"
                       "MIIDCTCCAfGgAwIBAgIUKx0Exemplo0de0Certificado0Para0Testes0Apenas0w\n"
                       "-----END CERTIFICATE-----\n");
    QByteArray filled = notes("vexto-whatsapp.ini.exemplo");
    filled.replace(";CAFile=ca-da-empresa.pem", "CAFile=ca-da-empresa.pem");
    const QString ini = folder.filePath(QStringLiteral("vexto-whatsapp.ini"));
    fixture::writeFile(ini, filled);
    const app::SettingsResult read = app::loadSettings(ini, folder.path());
    ASSERT_TRUE(read.settings) << read.error.toStdString();
    const app::Settings defaults;
    EXPECT_EQ(read.settings->evolutionApiUrl, "https://evolution.exemplo.com.br");
    EXPECT_EQ(read.settings->chaveInstanciaPadrao, "tarvochave0123456789ab");
    EXPECT_EQ(read.settings->caFile,
              folder.filePath(QStringLiteral("ca-da-empresa.pem")).toStdString());
    EXPECT_EQ(read.settings->globalApi, "");
    EXPECT_EQ(read.settings->intervalMs, defaults.intervalMs);
    EXPECT_EQ(read.settings->notDeliveredAfterS, defaults.notDeliveredAfterS);
    EXPECT_EQ(read.settings->lockScheme, defaults.lockScheme);
    EXPECT_FALSE(read.settings->log.console);
}

}  // namespace
