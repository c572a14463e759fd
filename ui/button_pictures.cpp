#include "button_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace ui {
namespace {

const QString kFolder = QStringLiteral(":/vexto/buttons");
const QString kSuffix = QStringLiteral(".png");

// Forms and older code spell the names in any case ("eCONFIG_IMPRESSORA2" next to
// "eConfirma2"); the resource system itself is case-sensitive, so try the exact spelling
// first and then compare against what the folder holds.
QString findPicture(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    const QString exact = kFolder + QLatin1Char('/') + name + kSuffix;
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(kFolder).entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(name + kSuffix, Qt::CaseInsensitive) == 0) {
            return kFolder + QLatin1Char('/') + entry;
        }
    }
    return {};
}

}  // namespace

LoadedPicture loadButtonPicture(const QString& name) {
    const QString path = findPicture(name);
    if (path.isEmpty()) {
        return {QPixmap(), QStringLiteral("Resource %1 not found").arg(name)};
    }
    QImageReader reader(path, "png");
    const QImage image = reader.read();
    if (image.isNull()) return {QPixmap(), reader.errorString()};
    return {QPixmap::fromImage(image), QString()};
}

}  // namespace ui
