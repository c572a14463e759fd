// Phone numbers as people type them: the normalised number is the digits of the input,
// reshaped with the country code and area code: it begins with the country code and ends
// with the digits that name the subscriber, as they were typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client.h"

namespace {

bool digitsOnly(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// How many of the number's last digits come out as they went in, by how many digits it
// has: the subscriber always (a nine-digit number in an area without the ninth digit loses
// its first), and with eleven or thirteen digits the area code too. Any other length comes
// out as its digits alone.
std::size_t keptDigits(std::size_t digits) {
    switch (digits) {
        case 8:
        case 9:
        case 10:
        case 12:
            return 8;
        case 11:
        case 13:
            return 11;
        default:
            return 0;
    }
}

bool keepsItsDigits(const std::string& digits, const std::string& normalised,
                    const std::string& countryCode) {
    const std::size_t kept = keptDigits(digits.size());
    if (kept == 0) return normalised == digits;
    return normalised.compare(0, countryCode.size(), countryCode) == 0 &&
           endsWith(normalised, digits.substr(digits.size() - kept));
}

}  // namespace

// Input: country code, area code and number, separated by the first two line feeds
// (missing parts keep the component's defaults).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static evolution::TApiVaVovazo client;
    client.setCodigoPais("55");
    client.setDDDPadrao("99");
    const std::size_t first = text.find('\n');
    if (first != std::string_view::npos) {
        const std::size_t second = text.find('\n', first + 1);
        if (second != std::string_view::npos) {
            client.setCodigoPais(std::string(text.substr(0, first)));
            client.setDDDPadrao(std::string(text.substr(first + 1, second - first - 1)));
            text.remove_prefix(second + 1);
        }
    }
    const std::string number(text);
    const std::string digits = evolution::TApiVaVovazo::SoNumeros(number);
    if (!digitsOnly(digits)) std::abort();
    const std::string normalised = client.NormalizarNumero(number);
    if (!keepsItsDigits(digits, normalised, client.CodigoPais())) std::abort();
    return 0;
}
