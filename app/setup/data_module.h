// TSdm1: where the business application's tables are, and how the table
// engine reads them.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "store/table.h"

namespace app {

class TSdm1 {
public:
    // Nothing is opened here: each operation opens the table it needs.
    TSdm1();

    // Start-up: removes the engine's stale index log, applies the engine
    // settings and points the aliases at the program and company folders.
    void DataModuleCreate(const QString& programFolder, const QString& companyFolder,
                          const std::string& oemCodePage,
                          store::LockScheme lockScheme = store::LockScheme::All);

    store::Environment ApolloEnv1;
    store::Table ibdDOCENV;
    store::Table ibdDADOS2;
    store::Table ibdMSGWHATS;  // declared for the business application; never opened here

    // The second engine of the business application is never connected; its
    // connect path is kept for the record only.
    QString adsConnectPath;
};

inline constexpr char kAliasSistema[] = "SisRaiz";
inline constexpr char kAliasEmpresa[] = "TarvoDBF";
inline constexpr char kStartupLog[] = "TARVOLOG_INDICES.LOG";

}  // namespace app
