// Real, small pictures: the pairing QR code and the profile pictures. The client decodes
// them (PNG for the QR code, JPEG for a profile picture), so they must be valid files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace evolution_sim {

// channels 1 (grey) or 3 (RGB), 8 bits each, rows top to bottom.
std::string encode_png(int width, int height, int channels, const std::vector<uint8_t>& pixels);

// A black-and-white picture with the three corner squares of a QR code and a pattern
// drawn from the seed, so every pairing looks different.
std::string qr_like_png(std::string_view seed);

// A head-and-shoulders avatar on a background colour taken from the seed.
std::string avatar_png(std::string_view seed);

// One fixed baseline JPEG avatar (24x24).
std::string_view avatar_jpeg();

}  // namespace evolution_sim
