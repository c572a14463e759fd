#include "app/window/qr_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

namespace {

// A 3x2 PNG whose top-left pixel is red, so a decoded picture can be told apart.
QByteArray samplePngBase64() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

std::string withPrefix(const char* prefix) { return prefix + samplePngBase64().toStdString(); }

TEST(QrDataUrl, ThePictureIsDecodedWhateverThePrefixCase) {
    const std::string accepted[] = {
        withPrefix("data:image/png;base64,"), withPrefix("DATA:IMAGE/PNG;BASE64,"),
        withPrefix("Data:Image/Png;Base64,"),
        withPrefix(""),  // plain base64 is fine too
    };
    for (const std::string& text : accepted) {
        const std::optional<QImage> image = app::decodeQrDataUrl(text);
        ASSERT_TRUE(image) << text.substr(0, 30);
        EXPECT_EQ(image->size(), QSize(3, 2));
        EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::red));
    }
}

TEST(QrDataUrl, BadDataGivesNothing) {
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "BMP");
    }
    const std::string rejected[] = {
        "",
        "data:image/png;base64,",
        "data:image/png;base64,@@@not base64@@@",
        "data:image/png;base64," + QByteArray("plain text, not a picture").toBase64().toStdString(),
        "data:image/png;base64," + bmp.toBase64().toStdString(),  // not a PNG
        withPrefix("data:image/jpeg;base64,"),                    // only the PNG prefix is removed
        withPrefix("data:image/png;base64,data:image/png;base64,"),  // only the first one
        withPrefix("data:image/png;base64,") + "ã",
    };
    for (const std::string& text : rejected) {
        EXPECT_FALSE(app::decodeQrDataUrl(text)) << text.substr(0, 60);
    }
}

}  // namespace
