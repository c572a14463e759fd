#include <cstdint>
#include <string_view>

#include "client.h"

namespace evolution {

namespace {

// The decimal value of an area code, or 0 when the text is no integer.
std::int64_t areaValue(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Areas above 35 have no leading "9" in 9-digit numbers; those below get one
// inserted when a 10- or 12-digit number lacks it. 35 itself is on neither side.
constexpr std::int64_t kNineDigitBoundary = 35;

// Only the old eight-digit mobile ranges took the ninth digit: a subscriber
// number beginning with 2 to 5 is a landline, which keeps its eight digits.
bool isEightDigitMobile(std::string_view subscriber) {
    return !subscriber.empty() && subscriber[0] >= '6' && subscriber[0] <= '9';
}

}  // namespace

std::string TApiVaVovazo::SoNumeros(const std::string& ATexto) {
    std::string digits;
    for (const char c : ATexto) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

std::string TApiVaVovazo::NormalizarNumero(const std::string& Numero) const {
    const std::string d = SoNumeros(Numero);
    std::string area = s_.DDDPadrao;
    std::string subscriber;
    switch (d.size()) {
        case 8:
            subscriber = d;
            break;
        case 9:
            subscriber = areaValue(area) > kNineDigitBoundary ? d.substr(1) : d;
            break;
        case 10:
        case 12: {
            const std::size_t at = d.size() - 10;  // after the caller's country code
            area = d.substr(at, 2);
            const std::string rest = d.substr(at + 2);
            const bool ninth = areaValue(area) < kNineDigitBoundary && isEightDigitMobile(rest);
            subscriber = ninth ? "9" + rest : rest;
            break;
        }
        case 11:
        case 13:
            area = d.substr(d.size() - 11, 2);
            subscriber = d.substr(d.size() - 9);
            break;
        default:
            break;
    }
    if (subscriber.empty()) return d;
    return s_.CodigoPais + area + subscriber;
}

}  // namespace evolution
