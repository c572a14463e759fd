#include "app/setup/launch.h"

#include <gtest/gtest.h>

namespace {

const QString kDefaultKey = QStringLiteral("abcdefghij0123456789kl");

struct LaunchCase {
    const char* what;
    QStringList arguments;  // after the program's own path
    QString name;
    QString key;
    bool enviolocal;
    app::RunMode mode;
    bool singleMessage;
    QString company;
};

using app::RunMode;

TEST(Launch, ArgumentsSelectInstanceAndMode) {
    const LaunchCase cases[] = {
        {"no arguments", {}, "tarvo", kDefaultKey, true, RunMode::Dispatch, true, ""},
        {"named instance, continuous",
         {"x", "12", "loja", "k1", "Envio"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"named instance, no mode",
         {"x", "12", "loja", "k1"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"named instance, Local",
         {"x", "12", "loja", "k1", "Local"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         true,
         "12"},
        {"local in lower case is continuous",
         {"x", "12", "loja", "k1", "local"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"configuration",
         {"x", "12", "loja", "k1", "Configuracao"},
         "loja",
         "k1",
         false,
         RunMode::Configuration,
         false,
         "12"},
        {"configuracao in lower case dispatches",
         {"x", "12", "loja", "k1", "configuracao"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"configuration of the default instance",
         {"x", "12", "", "", "Configuracao"},
         "tarvo",
         kDefaultKey,
         true,
         RunMode::Configuration,
         false,
         "12"},
        {"blank name means the default instance",
         {"x", "12", "   ", "k1", "Envio"},
         "tarvo",
         kDefaultKey,
         true,
         RunMode::Dispatch,
         true,
         "12"},
        {"name is trimmed",
         {"x", "12", "  loja \t", "k1"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"key vazia is empty",
         {"x", "12", "loja", "vazia"},
         "loja",
         "",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"key absent is empty",
         {"x", "12", "loja"},
         "loja",
         "",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"key Vazia is a key",
         {"x", "12", "loja", "Vazia"},
         "loja",
         "Vazia",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"key is not trimmed",
         {"x", "12", "loja", " k1 "},
         "loja",
         " k1 ",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"argument 1 is never read",
         {"Configuracao", "12", "loja", "k1"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "12"},
        {"company kept verbatim",
         {"x", "007", "loja", "k1"},
         "loja",
         "k1",
         false,
         RunMode::Dispatch,
         false,
         "007"},
    };
    for (const LaunchCase& c : cases) {
        const app::Launch launch =
            app::readLaunch(QStringList{"/opt/vexto/vexto-whatsapp"} + c.arguments, kDefaultKey);
        EXPECT_EQ(launch.instanceName, c.name) << c.what;
        EXPECT_EQ(launch.instanceKey, c.key) << c.what;
        EXPECT_EQ(launch.enviolocal, c.enviolocal) << c.what;
        EXPECT_EQ(launch.mode, c.mode) << c.what;
        EXPECT_EQ(launch.singleMessage(), c.singleMessage) << c.what;
        EXPECT_EQ(launch.company, c.company) << c.what;
    }
}

TEST(Launch, CompanyFolderIsProgramFolderFirmaAndTheNumberAsGiven) {
    const struct {
        QString programFolder;
        QStringList arguments;
        QString folder;
    } cases[] = {
        {"/opt/vexto", {"p", "x", "12"}, "/opt/vexto/Firma12"},
        {"/opt/vexto/", {"p", "x", "007"}, "/opt/vexto/Firma007"},
        {"/opt/vexto", {"p"}, "/opt/vexto/Firma"},
        {"/opt/vexto", {"p", "x", " 3"}, "/opt/vexto/Firma 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::companyFolder(c.programFolder, c.arguments), c.folder)
            << c.arguments.join(',').toStdString();
    }
}

}  // namespace
