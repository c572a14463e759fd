// The program's own pictures, compiled into the vexto_ui library:
// - actionIcon: the 32x32 pictures of the configuration window's five action buttons;
// - appIcon: the application and tray icon (32x32 and 64x64 in one QIcon).
// The preset button's pictures are reached through TeBitBtn2's kinds (te_bit_btn2.h).
//
// All of them are drawn by tools/icons (see its README) and committed as PNG files under
// ui/icons/, so building the program never runs the generator.
#pragma once

#include <QIcon>

namespace ui {

enum class Action : int {
    CreateInstance,  // "1 - Criar instância"
    QrCode,          // "2 - Obter qrCode"
    InstanceStatus,  // "3 - Status da instância"
    SendText,        // "4 - Enviar mensagem de texto"
    SendAttachment,  // "5 - Enviar anexo"
};

// Never null for a valid action.
QIcon actionIcon(Action action);
QIcon appIcon();

}  // namespace ui
