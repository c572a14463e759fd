#include "data_module.h"

#include <QDir>
#include <QFile>

#include "store/path_text.h"

namespace app {

TSdm1::TSdm1()
    : ibdDOCENV(ApolloEnv1, kAliasSistema, "DOCENV.dbf"),
      ibdDADOS2(ApolloEnv1, kAliasEmpresa, "DADOS2.dbf"),
      ibdMSGWHATS(ApolloEnv1, kAliasEmpresa, "MSGWHATS.dbf") {}

void TSdm1::DataModuleCreate(const QString& programFolder, const QString& companyFolder,
                             const std::string& oemCodePage, store::LockScheme lockScheme) {
    QFile::remove(QDir(programFolder).filePath(QString::fromLatin1(kStartupLog)));
    ApolloEnv1.setDeletedHidden(true);
    ApolloEnv1.setEpoch(2000);
    ApolloEnv1.setOemCodePage(oemCodePage);
    ApolloEnv1.setLockScheme(lockScheme);
    QString systemFolder = QDir::cleanPath(programFolder);
    ApolloEnv1.registerAlias(kAliasSistema, store::pathFromUtf8(systemFolder.toStdString()));
    adsConnectPath = companyFolder;
    ApolloEnv1.registerAlias(kAliasEmpresa, store::pathFromUtf8(companyFolder.toStdString()));
}

}  // namespace app
