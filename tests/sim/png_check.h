// Checks that bytes are a PNG file a decoder would accept: signature, chunk CRCs, and image
// data that inflates to exactly the rows the header promises.
#pragma once

#include <string>

namespace sim_test {

std::string base64_decode(const std::string& text);

struct PngInfo {
    bool valid = false;
    std::string problem;
    unsigned width = 0;
    unsigned height = 0;
};

PngInfo inspect_png(const std::string& bytes);

}  // namespace sim_test
