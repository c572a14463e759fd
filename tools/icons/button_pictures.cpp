// Pictures of the preset button's kinds. Record actions are badges (a coloured disc with a white
// mark); things the user works with (paper, printer, calculator, disc) are drawn as objects,
// with a small badge when the action is about the object.
#include <QPainter>
#include <QtMath>
#include <cmath>

#include "catalogue.h"
#include "icon_kit.h"

namespace icons {
namespace {

using namespace palette;

// With its outline, a full badge reaches 14 units from here, leaving 2 units free at each edge of
// the grid.
constexpr QPointF kCentre{16, 16};
constexpr qreal kBadgeRadius = 13.5;
// A badge of radius 7 here ends at 23.5 + 7 + 0.5 of outline = 31, still inside the 32-unit grid.
constexpr QPointF kCornerBadge{23.5, 23.5};
constexpr qreal kCornerRadius = 7;
// Edges lie on half units so that the one-unit outline fills whole pixels at size 32: the left
// edge at 5.5 covers 5 to 6.
const QRectF kPage{5.5, 2.5, 18, 24};

// Mirrors the grid left to right, so "next" is "previous" seen in a mirror.
void mirrored(QPainter& p, void (*draw)(QPainter&)) {
    // Together the two transforms send x to 32 - x, so the tip of stepBack at 10.5 lands at 21.5.
    // Without the restore, whatever is drawn next would come out flipped too.
    p.save();
    p.translate(32, 0);
    p.scale(-1, 1);
    draw(p);
    p.restore();
}

// Also drawn by next through mirrored, so a change here alters both pictures.
void stepBack(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kBlue);
    fillFlat(p, polygonPath({{19.5, 9}, {19.5, 23}, {10.5, 16}}), kWhite);
}

// The bar ends at 12 and the triangle's tip starts at 13.5; last shows the same gap mirrored.
void stepToStart(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kBlue);
    fillFlat(p, roundedRectPath({9, 9.5, 3, 13}, 0.8), kWhite);
    fillFlat(p, polygonPath({{22.5, 9}, {22.5, 23}, {13.5, 16}}), kWhite);
}

void include(QPainter& p) {
    sheet(p, kPage, 4);
    badge(p, kCornerBadge, kCornerRadius, kGreen);
    plusMark(p, kCornerBadge, 3.5, 2.2);
}

void alter(QPainter& p) {
    sheet(p, kPage, 4);
    // A pencil lying on the page, drawn upright and turned.
    p.save();
    // The pencil is built around the origin with its tip at (0, 11). Turning it 45 degrees
    // clockwise and moving it puts the tip near (12.7, 27.3), so it points to the lower left.
    p.translate(20.5, 19.5);
    p.rotate(45);
    fillShape(p, roundedRectPath({-2.5, -11, 5, 3}, 1), QColor(0xe8, 0x8a, 0x9a));
    fillShape(p, polygonPath({{-2.5, -8}, {2.5, -8}, {2.5, 5}, {-2.5, 5}}), kAmber);
    fillShape(p, polygonPath({{-2.5, 5}, {2.5, 5}, {0, 11}}), QColor(0xf3, 0xd9, 0xb1));
    // The lead has to stay within the wooden cone, which at y = 8.8 is 2.5 * 2.2 / 6 = 0.92 wide
    // on each side; hence 0.9.
    fillFlat(p, polygonPath({{-0.9, 8.8}, {0.9, 8.8}, {0, 11}}), kInk);
    p.restore();
}

void cancel(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kRed);
    crossMark(p, kCentre, 5.5, 3.5);
}

void save(QPainter& p) {
    // The cut upper right corner makes the square a floppy disk; shutter, slot and label are then
    // painted over it, in that order.
    fillShape(p, polygonPath({{4.5, 4.5}, {24.5, 4.5}, {27.5, 7.5}, {27.5, 27.5}, {4.5, 27.5}}),
              kBlue);
    fillShape(p, roundedRectPath({9.5, 4.5, 13, 8}, 0.5), kLightGrey);
    fillFlat(p, roundedRectPath({17.5, 6, 3, 5}, 0.5), kInk);
    fillShape(p, roundedRectPath({8.5, 16.5, 15, 11}, 1), kPaper);
    strokeLine(p, linesPath({{11, 20.5, 21, 20.5}, {11, 24, 18, 24}}), kPaperLine, 1.2);
}

void remove(QPainter& p) {
    fillShape(p, roundedRectPath({12.5, 3.5, 7, 3.5}, 1), kGrey);
    fillShape(p, roundedRectPath({5.5, 6.5, 21, 4}, 1.5), kGrey);
    fillShape(p, polygonPath({{7.5, 11.5}, {24.5, 11.5}, {22.5, 28.5}, {9.5, 28.5}}), kRed);
    QPainterPath ribs;
    for (qreal x : {12.5, 16.0, 19.5}) {
        ribs.moveTo(x, 14.5);
        ribs.lineTo(x + (x - 16) * 0.12, 25.5);
    }
    strokeLine(p, ribs, kRed.lighter(150), 1.5);
}

void first(QPainter& p) { stepToStart(p); }
void previous(QPainter& p) { stepBack(p); }
void next(QPainter& p) { mirrored(p, stepBack); }
void last(QPainter& p) { mirrored(p, stepToStart); }

void search(QPainter& p) { magnifier(p, {13, 13}, 8, {27, 27}); }

void searchRecords(QPainter& p) {
    // A grid of records behind the lens.
    fillShape(p, roundedRectPath({3.5, 3.5, 22, 20}, 1.5), kPaper);
    // The header starts at 4, not 3.5, because a flat fill has no outline and would otherwise
    // cover the inner half of the frame's.
    fillFlat(p, roundedRectPath({4, 4, 21, 5}, 1.2), kBlue);
    QPainterPath rows;
    for (qreal y : {12.5, 16.0, 19.5}) {
        rows.moveTo(6.5, y);
        rows.lineTo(22.5, y);
    }
    strokeLine(p, rows, kPaperLine, 1.2);
    // Drawn last so that the lens hides the rows beneath it.
    magnifier(p, {20, 20}, 6, {28.5, 28.5});
}

void refresh(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kTeal);
    const QRectF ring(kCentre - QPointF(7, 7), QSizeF(14, 14));
    // Two arcs half a turn apart, 20 to 145 and 200 to 325 degrees, leave gaps of 55 degrees for
    // the arrow heads.
    for (qreal start : {20.0, 200.0}) {
        QPainterPath arc;
        // Without this move, arcTo would first draw a line from the path's current point to the
        // start of the arc.
        arc.arcMoveTo(ring, start);
        arc.arcTo(ring, start, 125);
        strokeLine(p, arc, kWhite, 2.6);
        // Head at the arc's end, pointing along its (counter-clockwise) direction.
        const qreal end = qDegreesToRadians(start + 125);
        // Arc angles run counter-clockwise while y grows downwards, so the sine is negated. At 145
        // degrees the arc ends at about (10.3, 12).
        const QPointF tip = kCentre + QPointF(7 * std::cos(end), -7 * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end));
        // Points outward from the centre, at right angles to `along`. The head is thus 3.2 long
        // and 6.8 wide, with the middle of its base on the arc's end.
        const QPointF across(std::cos(end), -std::sin(end));
        fillFlat(p, polygonPath({tip + along * 3.2, tip + across * 3.4, tip - across * 3.4}),
                 kWhite);
    }
}

void closeForm(QPainter& p) {
    fillShape(p, roundedRectPath({3.5, 5.5, 25, 21}, 2), kPaper);
    fillFlat(p, roundedRectPath({4, 6, 24, 5}, 1.5), kBlue);
    badge(p, {16, 19}, 5.5, kRed);
    crossMark(p, {16, 19}, 2.3, 1.8);
}

void back(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kBlue);
    QPainterPath turn;
    turn.moveTo(21.5, 22.5);
    // The curve ends at x = 14, half a unit inside the head whose base is at 14.5, so no gap shows
    // between them.
    turn.cubicTo(21.5, 15, 19, 12.5, 14, 12.5);
    strokeLine(p, turn, kWhite, 3);
    fillFlat(p, polygonPath({{8, 12.5}, {14.5, 7}, {14.5, 18}}), kWhite);
}

void confirm(QPainter& p) {
    badge(p, kCentre, kBadgeRadius, kGreen);
    checkMark(p, kCentre, 6.5, 3.5);
}

void leave(QPainter& p) {
    fillShape(p, roundedRectPath({4.5, 3.5, 14, 25}, 1), kBrown);
    fillFlat(p, roundedRectPath({7, 6, 9, 20}, 0.5), kBrown.lighter(120));
    // A tiny badge serves as the door knob; the arrow starts beside it and runs out past the
    // door's edge at 18.5.
    badge(p, {14, 16.5}, 1.2, kAmber);
    arrow(p, {15, 16.5}, {29, 16.5}, kGreen, 3);
}

void print(QPainter& p) { printer(p, {0, 0, 32, 32}); }

void report(QPainter& p) {
    sheet(p, kPage, 4);
    eye(p, {21, 23}, 16);
}

void preview(QPainter& p) {
    sheet(p, kPage, 4);
    magnifier(p, {20, 19}, 6, {28.5, 28.5});
}

void chart(QPainter& p) {
    // The three bars share the bottom 27.5, so top plus height must keep that sum: 16.5 + 11, 9.5
    // + 18, 13.5 + 14. The axes come last and cover the bars' feet.
    fillShape(p, roundedRectPath({8.5, 16.5, 5, 11}, 0.5), kBlue);
    fillShape(p, roundedRectPath({15.5, 9.5, 5, 18}, 0.5), kGreen);
    fillShape(p, roundedRectPath({22.5, 13.5, 5, 14}, 0.5), kAmber);
    QPainterPath axes;
    axes.moveTo(5, 4);
    axes.lineTo(5, 28);
    axes.lineTo(29, 28);
    strokeLine(p, axes, kInk, 2);
}

void printSetup(QPainter& p) {
    // Shrunk to 28/32 = 0.875 of its size to make room for the gear, which with its outline ends
    // exactly at the grid's edge: 23.5 + 8 + 0.5 = 32.
    printer(p, {0, 0, 28, 28});
    gear(p, kCornerBadge, 8, kGrey.darker(120));
}

void calculate(QPainter& p) { calculator(p, {6.5, 2.5, 19, 27}); }

void calculateOnTape(QPainter& p) {
    // The paper tape rolls out of the top of the calculator.
    fillShape(p, roundedRectPath({10.5, 0.5, 11, 14}, 0.5), kPaper);
    QPainterPath figures;
    for (qreal y : {3.5, 6.5, 9.5}) {
        figures.moveTo(13, y);
        figures.lineTo(19, y);
    }
    strokeLine(p, figures, kPaperLine, 1.2);
    // Must follow the tape: the calculator starts at 11.5 and hides the tape's lower end, which
    // reaches 14.5.
    calculator(p, {5.5, 11.5, 21, 18});
}

void disc(QPainter& p) {
    QPainterPath ring = circlePath(kCentre, 13.5);
    // The path's default odd-even fill rule leaves this inner circle unpainted.
    ring.addEllipse(kCentre, 2.5, 2.5);  // the hole shows what is behind
    fillShape(p, ring, kLightGrey);
    // The reflections run at radius 9.5 and are 3 wide, so they cover 8 to 11, clear of both the
    // hub and the rim. They lie half a turn apart, upper left and lower right.
    const QRectF shine(kCentre - QPointF(9.5, 9.5), QSizeF(19, 19));
    QPainterPath upper, lower;
    upper.arcMoveTo(shine, 100);
    upper.arcTo(shine, 100, 60);
    lower.arcMoveTo(shine, 280);
    lower.arcTo(shine, 280, 60);
    strokeLine(p, upper, kLightBlue.darker(110), 3);
    strokeLine(p, lower, QColor(0xf4, 0xc6, 0xd7), 3);
    QPainterPath hub = circlePath(kCentre, 5.5);
    // The hub needs the same hole again, or its white would close the one in the disc.
    hub.addEllipse(kCentre, 2.5, 2.5);
    fillShape(p, hub, kWhite);
}

void createNew(QPainter& p) {
    sheet(p, kPage, 0);
    // A four-pointed spark: something that was not there before.
    const QPointF c = kCornerBadge;
    // Corners alternate between long points at 7.5 and notches at 1.8 on both axes, about 2.5 from
    // the centre. Smaller notches make the points thinner.
    fillShape(p,
              polygonPath({c + QPointF(0, -7.5), c + QPointF(1.8, -1.8), c + QPointF(7.5, 0),
                           c + QPointF(1.8, 1.8), c + QPointF(0, 7.5), c + QPointF(-1.8, 1.8),
                           c + QPointF(-7.5, 0), c + QPointF(-1.8, -1.8)}),
              kAmber);
}

}  // namespace

std::vector<Picture> buttonPictures() {
    // Paths must stay unique, since main saves each picture under its path and a repeated one
    // would overwrite the earlier file.
    return {
        {"buttons/eIncluir2.png", 32, include},
        {"buttons/eAlterar2.png", 32, alter},
        {"buttons/eCancelar2.png", 32, cancel},
        {"buttons/eGravar2.png", 32, save},
        {"buttons/eExcluir2.png", 32, remove},
        {"buttons/ePrimeiro2.png", 32, first},
        {"buttons/eAnterior2.png", 32, previous},
        {"buttons/eProximo2.png", 32, next},
        {"buttons/eUltimo2.png", 32, last},
        {"buttons/ePesquisar2.png", 32, search},
        {"buttons/ePesquisarN.png", 32, searchRecords},
        {"buttons/eAtualizar2.png", 32, refresh},
        {"buttons/eFechar2.png", 32, closeForm},
        {"buttons/eVoltar2.png", 32, back},
        {"buttons/eConfirma2.png", 32, confirm},
        {"buttons/eSair2.png", 32, leave},
        {"buttons/eImprimir2.png", 32, print},
        {"buttons/eVisualiza2.png", 32, report},
        {"buttons/ePreview2.png", 32, preview},
        {"buttons/eGrafico2.png", 32, chart},
        {"buttons/eCONFIG_IMPRESSORA2.png", 32, printSetup},
        {"buttons/eCALCULADORA2.png", 32, calculate},
        {"buttons/eCALC_FITA2.png", 32, calculateOnTape},
        {"buttons/eCD2.png", 32, disc},
        {"buttons/eNovo2.png", 32, createNew},
    };
}

}  // namespace icons
