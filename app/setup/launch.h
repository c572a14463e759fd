// What the business application asks for on the command line.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

inline constexpr char kInstanciaPadrao[] = "tarvo";

enum class RunMode { Configuration, Dispatch };

struct Launch {
    QString company;          // argument 2, verbatim
    QString instanceName;     // argument 3 trimmed, or the default instance
    QString instanceKey;      // argument 4 verbatim, empty for "vazia", or the default key
    bool enviolocal = false;  // the default instance is in use
    RunMode mode = RunMode::Dispatch;
    bool localArgument = false;  // argument 5 is exactly "Local"

    // One row per tick and then the end of the program.
    bool singleMessage() const {
        return mode == RunMode::Dispatch && (localArgument || enviolocal);
    }
};

// A missing argument reads as the empty text.
QString argumentAt(const QStringList& arguments, int position);

// Reads positions 2 to 5 (0 is the program, 1 is never read).
Launch readLaunch(const QStringList& arguments, const QString& defaultInstanceKey);

// The company folder: the program folder, "Firma" and argument 2 as given.
QString companyFolder(const QString& programFolder, const QStringList& arguments);

}  // namespace app
