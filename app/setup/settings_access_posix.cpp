/*
 * The file's mode bits give the answer: 0640 or 0604 counts as readable by others, 0600 does not.
 */
#include <sys/stat.h>

#include <QFile>

#include "app/texts/messages.h"
#include "settings.h"

namespace app {

bool readableByOthers(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

QString readableByOthersWarning() { return QString::fromUtf8(texto::kAvisoPermissao); }

}  // namespace app
