// The preset button's pictures: PNG files compiled into the program under
// ":/vexto/buttons/", found by name without regard to letter case.
#pragma once

#include <QPixmap>
#include <QString>

namespace ui {

struct LoadedPicture {
    QPixmap picture;
    QString error;  // empty when the picture was loaded
    bool ok() const { return error.isEmpty(); }
};

// `name` is the resource name without folder or ".png", e.g. "eConfirma2" or "ECONFIRMA2".
LoadedPicture loadButtonPicture(const QString& name);

}  // namespace ui
