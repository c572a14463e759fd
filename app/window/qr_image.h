// The pairing QR code arrives as a data URL of a PNG picture.
#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace app {

// Strips the first "data:image/png;base64," (any letter case), decodes the
// base64 rest and loads it as PNG; nothing when any step fails.
std::optional<QImage> decodeQrDataUrl(const std::string& dataUrl);

}  // namespace app
