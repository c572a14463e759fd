// vexto-icons: draws every picture of the program into a folder (normally ui/icons/).
//
//     vexto-icons <output folder>
//
// Writes PNG files with an alpha channel, in sub-folders buttons/, actions/ and app/.
// Exit status 0 when every file was written.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "catalogue.h"

namespace {

QImage render(const icons::Picture& picture) {
    QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(picture.size / 32.0, picture.size / 32.0);
        picture.draw(p);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool write(const QDir& root, const icons::Picture& picture) {
    const QString path = root.filePath(picture.file);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !render(picture).save(path, "PNG")) {
        std::fprintf(stderr, "vexto-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexto-icons <output folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const auto& list : {icons::buttonPictures(), icons::programPictures()}) {
        for (const icons::Picture& picture : list) ok = write(root, picture) && ok;
    }
    return ok ? 0 : 1;
}
