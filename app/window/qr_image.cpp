#include "qr_image.h"

#include <QByteArray>
#include <QString>

namespace app {

std::optional<QImage> decodeQrDataUrl(const std::string& dataUrl) {
    static const QLatin1String prefix("data:image/png;base64,");
    QString text = QString::fromStdString(dataUrl);
    const qsizetype at = text.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at >= 0) text.remove(at, prefix.size());
    // Anything outside ASCII cannot be base64.
    for (QChar c : text) {
        if (c.unicode() > 0x7f) return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*decoded, "PNG")) return std::nullopt;
    return image;
}

}  // namespace app
