// The server's global key is optional: a desk that only dispatches holds none.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/setup/settings.h"
#include "tables_fixture.h"

namespace {

const QByteArray kWithoutGlobalKey =
    "[Evolution]\n"
    "EvolutionApiURL=https://evo.example.com\n"
    "ChaveInstanciaPadrao=abcdefghij0123456789kl\n";

class GlobalKeySetting : public ::testing::Test {
protected:
    // Each file in a folder of its own: Qt caches settings files by path, size and time.
    app::SettingsResult load(const QByteArray& content) {
        const QString folder = dir.filePath(QString::number(++generation));
        QDir().mkpath(folder);
        iniPath = QDir(folder).filePath("vexto-whatsapp.ini");
        fixture::writeFile(iniPath, content);
        return app::loadSettings(iniPath, folder);
    }
    QTemporaryDir dir;
    int generation = 0;
    QString iniPath;
};

TEST_F(GlobalKeySetting, MissingOrEmptyIsNoKeyAndAPresentOneIsStillChecked) {
    const struct {
        const char* what;
        QByteArray line;  // added under [Evolution]
        bool loads;
        const char* stored;  // the key the settings hold when they load
    } cases[] = {
        {"no line", "", true, ""},
        {"empty", "GlobalAPI=\n", true, ""},
        {"blanks only", "GlobalAPI=   \n", true, ""},
        {"a good key", "GlobalAPI=0123456789abcdefABCDEF0123456789\n", true,
         "0123456789abcdefABCDEF0123456789"},
        {"31 characters", "GlobalAPI=0123456789abcdef0123456789abcde\n", false, ""},
        {"not hexadecimal", "GlobalAPI=0123456789abcdef0123456789abcdez\n", false, ""},
        {"two values", "GlobalAPI=0123456789abcdef,0123456789abcdef\n", false, ""},
    };
    for (const auto& c : cases) {
        const app::SettingsResult result = load(kWithoutGlobalKey + c.line);
        ASSERT_EQ(result.settings.has_value(), c.loads)
            << c.what << ": " << result.error.toStdString();
        if (result.settings) {
            EXPECT_EQ(result.settings->globalApi, c.stored) << c.what;
        } else {
            EXPECT_TRUE(result.error.contains(QLatin1String("GlobalAPI"))) << c.what;
        }
    }
}

TEST_F(GlobalKeySetting, TheReadersWarningIsAboutAFileThatHoldsAKey) {
    const app::SettingsResult result = load(kWithoutGlobalKey);
    ASSERT_TRUE(result.settings) << result.error.toStdString();
    const app::Settings& withInstanceKey = *result.settings;
    app::Settings withGlobalKeyOnly;
    withGlobalKeyOnly.globalApi = "0123456789abcdef0123456789abcdef";
    const app::Settings withoutKeys;
    EXPECT_TRUE(app::holdsKey(withInstanceKey));
    EXPECT_TRUE(app::holdsKey(withGlobalKeyOnly));
    EXPECT_FALSE(app::holdsKey(withoutKeys));

    const QFile::Permissions mine = QFile::ReadOwner | QFile::WriteOwner;
    const struct {
        const app::Settings* settings;
        QFile::Permissions permissions;
        bool warned;
    } cases[] = {
        {&withInstanceKey, mine | QFile::ReadGroup, true},
        {&withInstanceKey, mine | QFile::ReadOther, true},
        {&withInstanceKey, mine, false},
        {&withGlobalKeyOnly, mine | QFile::ReadOther, true},
        {&withoutKeys, mine | QFile::ReadGroup | QFile::ReadOther, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(iniPath, c.permissions));
        EXPECT_EQ(app::keysReadableByOthers(*c.settings, iniPath), c.warned)
            << int(c.permissions) << " holds a key: " << app::holdsKey(*c.settings);
    }
    EXPECT_TRUE(app::readableByOthersWarning().contains(QLatin1String("chmod 600")));
}

}  // namespace
