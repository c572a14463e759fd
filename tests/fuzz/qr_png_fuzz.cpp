// The pairing code's path: a data URL of base64 text, decoded and read as PNG. Any bytes
// (as the base64 of a "picture", or as the text itself) give an image or an ApiError.
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "client.h"
#include "errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1,
                          static_cast<qsizetype>(size - 1));
    // First byte even: the rest is the picture's bytes; odd: the rest is the text as sent.
    const std::string text = (data[0] & 1) == 0
                                 ? "data:image/png;base64," + rest.toBase64().toStdString()
                                 : rest.toStdString();
    QImage image;
    try {
        evolution::TApiVaVovazo::LoadBase64ToImage(text, image);
    } catch (const evolution::ApiError&) {
        return 0;
    }
    if (image.isNull()) std::abort();  // success must mean a picture
    return 0;
}
