// Phone numbers as people type them: the normalised number is the digits of the input,
// reshaped with the country code and area code, and nothing else.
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
    // Either the digits themselves, or a number built around them.
    if (normalised != digits && normalised.size() > client.CodigoPais().size() +
                                                        client.DDDPadrao().size() + digits.size() +
                                                        1) {
        std::abort();
    }
    return 0;
}
