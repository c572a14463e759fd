// Pictures of the configuration window's five actions and the application icon.
#include <QPainter>

#include "catalogue.h"
#include "icon_kit.h"

namespace icons {
namespace {

using namespace palette;

constexpr QPointF kCornerBadge{23.5, 23.5};

void createInstance(QPainter& p) {
    fillShape(p, roundedRectPath({7.5, 2.5, 15, 27}, 2.5), kInk);
    fillFlat(p, roundedRectPath({9.5, 5.5, 11, 18}, 1), kLightBlue);
    badge(p, {15, 26.5}, 1.2, kGrey);
    badge(p, kCornerBadge, 7, kGreen);
    plusMark(p, kCornerBadge, 3.5, 2.2);
}

// A small code with the three corner squares that make any QR code recognisable; the other
// modules are a fixed pattern, not an encoding of anything.
void qrCode(QPainter& p) {
    static constexpr const char* kModules[] = {
        "#####.#.#####", "#...#..##...#", "#.#.#.###.#.#", "#...#.#.#...#", "#####..######",
        "......#......", "#.##.#.##.#.#", ".#..##.#.##..", "#####.#.##.#.", "#...#..##..##",
        "#.#.#.#..#.#.", "#...#..#.###.", "#####.##.#..#",
    };
    constexpr qreal kOrigin = 3, kModule = 2;
    fillShape(p, roundedRectPath({1.5, 1.5, 29, 29}, 3), kWhite);
    QPainterPath dark;
    dark.setFillRule(Qt::WindingFill);
    for (int row = 0; row < 13; ++row) {
        for (int column = 0; column < 13; ++column) {
            if (kModules[row][column] == '#') {
                dark.addRect(kOrigin + column * kModule, kOrigin + row * kModule, kModule, kModule);
            }
        }
    }
    // Module edges sit on whole pixels: drawn without smoothing they stay sharp.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, p.transform().m11() != 1.0);
    fillFlat(p, dark, kInk);
    p.restore();
}

void instanceStatus(QPainter& p) {
    badge(p, {16, 16}, 13.5, kTeal);
    QPainterPath pulse;
    pulse.moveTo(6.5, 17);
    for (QPointF point : {QPointF(11, 17), QPointF(13.5, 10.5), QPointF(17, 23), QPointF(19.5, 14),
                          QPointF(21.5, 17), QPointF(25.5, 17)}) {
        pulse.lineTo(point);
    }
    strokeLine(p, pulse, kWhite, 2.4);
}

QPainterPath speechBubble() {
    return roundedRectPath({2.5, 4.5, 27, 19}, 5)
        .united(polygonPath({{7, 21}, {6.5, 28.5}, {14, 21}}));
}

void sendText(QPainter& p) {
    fillShape(p, speechBubble(), kGreen);
    strokeLine(p, linesPath({{8, 11, 24, 11}, {8, 16.5, 19, 16.5}}), kWhite, 2.2);
}

void sendAttachment(QPainter& p) {
    sheet(p, {4.5, 4.5, 18, 24}, 4);
    // A paper clip drawn upright around the origin, then laid over the page's corner.
    QPainterPath clip;
    clip.moveTo(2.6, -4);
    clip.lineTo(2.6, 7);
    clip.arcTo(QRectF(-3.4, 4, 6, 6), 0, -180);
    clip.lineTo(-3.4, -7);
    clip.arcTo(QRectF(-3.4, -9.5, 5, 5), 180, -180);
    clip.lineTo(1.6, 5);
    clip.arcTo(QRectF(-1.4, 3.5, 3, 3), 0, -180);
    clip.lineTo(-1.4, -3);
    p.save();
    p.translate(21.5, 13);
    p.rotate(35);
    strokeLine(p, clip, kWhite, 3.4);  // keeps the clip readable over the page's lines
    strokeLine(p, clip, kInk, 1.8);
    p.restore();
}

// A speech bubble carrying a paper plane: messages that leave on their own.
void application(QPainter& p) {
    fillShape(p, circlePath({16.5, 14.5}, 13).united(polygonPath({{6, 22}, {3, 30}, {13, 26.5}})),
              kGreen);
    fillFlat(p, polygonPath({{7.5, 14.5}, {25, 7}, {19, 23.5}, {15.5, 17.5}}), kWhite);
    fillFlat(p, polygonPath({{15.5, 17.5}, {25, 7}, {15, 22}}), kLightGrey);
}

}  // namespace

std::vector<Picture> programPictures() {
    return {
        {"actions/create_instance.png", 32, createInstance},
        {"actions/qr_code.png", 32, qrCode},
        {"actions/instance_status.png", 32, instanceStatus},
        {"actions/send_text.png", 32, sendText},
        {"actions/send_attachment.png", 32, sendAttachment},
        {"app/app_32.png", 32, application},
        {"app/app_64.png", 64, application},
    };
}

}  // namespace icons
