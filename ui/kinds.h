// What each preset kind of TeBitBtn2 puts on the button, as data. A null text or an empty
// optional means "leave that property as it is".
#pragma once

#include <array>
#include <optional>

#include "te_bit_btn2.h"

namespace ui {

struct KindLook {
    TKindPersonalizado kind;
    const char* picture;  // resource name, UTF-8
    const char* caption;  // & marks the mnemonic
    const char* hint;
    std::optional<GlyphLayout> layout;
    bool cancel;  // makes the button the window's cancel (Escape) button
};

// The look of `kind`; a value outside the enumeration gets eCustom's (nothing but the common
// settings).
const KindLook& kindLook(TKindPersonalizado kind);

}  // namespace ui
