#include "secrets.h"

#include <algorithm>
#include <string_view>

namespace cli {

namespace {
// Shorter keys would blot out ordinary words; real keys are far longer.
constexpr std::size_t kShortestSecret = 8;
}  // namespace

void Redactor::add(const std::vector<std::string>& secrets) {
    for (const std::string& s : secrets) {
        if (s.size() >= kShortestSecret) secrets_.push_back(s);
    }
    // The longest first, so that a key holding another is hidden whole.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Redactor::operator()(std::string text) const {
    const std::string_view hidden = kHiddenKey;
    for (const std::string& secret : secrets_) {
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + hidden.size())) {
            text.replace(at, secret.size(), hidden);
        }
    }
    return text;
}

}  // namespace cli
