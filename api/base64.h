// Standard base64 (with "=" padding, on one line), and a request body that
// carries a large file as a base64 JSON string without ever holding the
// base64 text: it is produced piece by piece while curl sends.
//
//   JsonSplit split = writeJsonAround(body, mediaMember);   // "media":"" as the hole
//   Base64JsonBody stream(std::move(split), fileBytes);     // fileBytes must outlive it
//   request.stream = &stream;
//
// The bytes streamed are exactly writeJson() of the body with the base64 text
// in the hole ("/" written as "\/").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "json.h"
#include "request.h"

namespace evolution {

std::string base64Encode(std::string_view bytes);

class Base64JsonBody : public BodyStream {
public:
    Base64JsonBody(JsonSplit split, std::string_view bytes);

    std::uint64_t size() const override { return size_; }
    std::size_t read(char* buffer, std::size_t capacity) override;

private:
    // Encodes whole groups straight into `out` while at least 8 bytes of room
    // are left; returns how many characters it wrote.
    std::size_t encodeWholeGroups(char* out, std::size_t room);
    // Encodes the next group of up to three input bytes into pending_.
    void encodeNextGroup();

    JsonSplit split_;
    std::string_view bytes_;
    std::uint64_t size_;
    std::size_t beforeSent_ = 0;
    std::size_t bytesEncoded_ = 0;
    std::size_t afterSent_ = 0;
    std::array<char, 8> pending_{};  // one group: at most four "\/" pairs
    std::size_t pendingStart_ = 0;
    std::size_t pendingEnd_ = 0;
};

}  // namespace evolution
