/*
 * Turns an Action value into its embedded picture through a path table and assembles the two-size
 * application icon.
 */
#include "icons.h"

#include <array>

namespace ui {
namespace {

// Same order as Action: SendText is 3 and picks send_text.png.
constexpr std::array kActionFiles{
    ":/vexto/actions/create_instance.png", ":/vexto/actions/qr_code.png",
    ":/vexto/actions/instance_status.png", ":/vexto/actions/send_text.png",
    ":/vexto/actions/send_attachment.png",
};

}  // namespace

QIcon actionIcon(Action action) {
    const auto index = static_cast<std::size_t>(action);
    // A negative value becomes huge as size_t, so it fails here too.
    if (index >= kActionFiles.size()) return {};
    return QIcon(QString::fromLatin1(kActionFiles[index]));
}

QIcon appIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/vexto/app/app_32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/vexto/app/app_64.png"), QSize(64, 64));
    return icon;
}

}  // namespace ui
