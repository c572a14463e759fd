// Helpers shared by the preset button's tests.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "te_bit_btn2.h"

namespace ui_test {

// Collects what the button would show the user instead of opening a box, for one test.
class CapturedMessages {
public:
    CapturedMessages() {
        ui::setMessageReporter([this](const QString& text) { texts << text; });
    }
    ~CapturedMessages() { ui::setMessageReporter({}); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    QStringList texts;
};

// A picture no kind would ever give: one solid colour.
inline QPixmap solidPicture(QColor colour, int size = 16) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// Largest difference of one channel between two pictures, both premultiplied as a pixmap keeps
// them and the screen shows them; INT_MAX when their sizes differ. Straight colours under a small
// alpha are not part of what a picture looks like: red 0x7f and 0x80 under alpha 6 premultiply to
// one value, and which of the two a pixmap gives back depends on the processor's vector code.
inline int premultipliedDistance(const QImage& a, const QImage& b) {
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (p.size() != q.size() || p.isNull()) return std::numeric_limits<int>::max();
    int largest = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                const int d = int((left[x] >> shift) & 0xff) - int((right[x] >> shift) & 0xff);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

// The same picture, up to the one step that premultiplying may round either way.
inline bool samePicture(const QImage& shown, const QImage& file) {
    return premultipliedDistance(shown, file) <= 1;
}

inline bool samePixels(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace ui_test
