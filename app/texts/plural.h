// Portuguese agreement of a word, or of a whole text, with the count it goes with: the
// singular for one, the plural for none and for many ("0 mensagens", "1 mensagem",
// "2 mensagens"; "1 lida", "3 lidas").
#pragma once

namespace app::texto {

struct Plural {
    const char* one;
    const char* many;
};

constexpr const char* forCount(const Plural& forms, long long count) {
    return count == 1 ? forms.one : forms.many;
}

}  // namespace app::texto
