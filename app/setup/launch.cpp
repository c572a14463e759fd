/*
 * Turns the command line's positions into a Launch and builds the company's folder path. Both go
 * through argumentAt, so a short command line yields empty texts instead of an out-of-range read.
 */
#include "launch.h"

#include <QDir>

namespace app {

namespace {

// Blanks here are the space and every control character, as the business
// application's own trimming treats them.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ') ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ') --end;
    // A text of blanks alone leaves `begin` equal to `end` and comes back empty.
    return text.mid(begin, end - begin);
}

}  // namespace

QString argumentAt(const QStringList& arguments, int position) {
    return position < arguments.size() ? arguments.at(position) : QString();
}

Launch readLaunch(const QStringList& arguments, const QString& defaultInstanceKey) {
    Launch launch;
    launch.company = argumentAt(arguments, 2);
    launch.instanceName = trimBlanks(argumentAt(arguments, 3));
    const QString key = argumentAt(arguments, 4);
    launch.instanceKey = key == QLatin1String("vazia") ? QString() : key;
    // Tested after trimming, so a name of blanks also selects the default instance. The key given
    // in argument 4 is then replaced, whatever it was.
    if (launch.instanceName.isEmpty()) {
        launch.instanceName = QString::fromLatin1(kInstanciaPadrao);
        launch.instanceKey = defaultInstanceKey;
        launch.enviolocal = true;
    }
    const QString mode = argumentAt(arguments, 5);
    // The comparison is exact; a missing or unknown word means Dispatch.
    launch.mode =
        mode == QLatin1String("Configuracao") ? RunMode::Configuration : RunMode::Dispatch;
    launch.localArgument = mode == QLatin1String("Local");
    return launch;
}

QString companyFolder(const QString& programFolder, const QStringList& arguments) {
    QString base = QDir::cleanPath(programFolder);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QLatin1String("Firma") + argumentAt(arguments, 2);
}

}  // namespace app
