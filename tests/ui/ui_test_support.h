// Helpers shared by the preset button's tests.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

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

inline bool samePixels(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace ui_test
