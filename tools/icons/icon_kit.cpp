/*
 * Builds shapes as paths and paints them in three ways: filled with an outline, filled flat, or
 * stroked. Those three painters set both pen and brush before drawing, so it does not matter what
 * was drawn before, but they leave their settings on the painter. The marks and objects are
 * composed from them and paint from back to front, so the order of calls decides what is hidden.
 * Positions are in grid units with y growing downwards.
 */
#include "icon_kit.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QtMath>

namespace icons {
namespace {

// Darker shade used for every outline: strong enough to separate the shape from any
// background, soft enough to stay flat.
constexpr int kOutlineDarkness = 150;
// In grid units, so it scales with the painter: two pixels in a 64-pixel picture. Half of it falls
// outside the path.
constexpr qreal kOutlineWidth = 1.0;

// Scales to length 1, so (3, 4) gives (0.6, 0.8). A zero vector stays zero instead of dividing by
// zero, which matters when both ends of an arrow or handle coincide.
QPointF unit(QPointF v) {
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF(0, 0);
}

// Zero degrees is to the right and angles grow counter-clockwise; the minus sign makes 90 degrees
// lie above the centre, such as (16, 8) for radius 8 around (16, 16).
QPointF onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

// Runs `draw` on a painter mapped so that the 32-unit grid fills `bounds`.
template <typename Draw>
void inBounds(QPainter& p, const QRectF& bounds, Draw draw) {
    p.save();
    // The move comes before the scaling so that the offset counts in the caller's units. For a
    // width of 28 starting at 0, x = 16 lands on 14.
    p.translate(bounds.topLeft());
    p.scale(bounds.width() / 32.0, bounds.height() / 32.0);
    draw();
    p.restore();
}

}  // namespace

QPainterPath circlePath(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedRectPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // addPolygon leaves the outline open; closing it gives the last corner a proper join and draws
    // the missing edge.
    path.closeSubpath();
    return path;
}

QPainterPath linesPath(std::initializer_list<QLineF> lines) {
    QPainterPath path;
    for (const QLineF& line : lines) {
        // Each move starts a new subpath, so separate lines are not connected.
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    return path;
}

void fillShape(QPainter& p, const QPainterPath& path, const QColor& fill) {
    // A factor of 150 divides the colour's brightness by 1.5 and keeps its hue.
    p.setPen(QPen(fill.darker(kOutlineDarkness), kOutlineWidth, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void fillFlat(QPainter& p, const QPainterPath& path, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

void strokeLine(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this, drawPath would also fill the area spanned by an open path, such as a check
    // mark, with the brush left from an earlier shape.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Round caps add half the width at each end: 3.5 with width 2.2 reaches 4.6 from the centre.
void plusMark(QPainter& p, QPointF centre, qreal half, qreal width) {
    strokeLine(p,
               linesPath({{centre - QPointF(half, 0), centre + QPointF(half, 0)},
                          {centre - QPointF(0, half), centre + QPointF(0, half)}}),
               palette::kWhite, width);
}

// Here `half` is measured along each axis, so the arms reach 1.41 times as far: 5.5 gives about
// 7.8, before the caps.
void crossMark(QPainter& p, QPointF centre, qreal half, qreal width) {
    strokeLine(p,
               linesPath({{centre + QPointF(-half, -half), centre + QPointF(half, half)},
                          {centre + QPointF(half, -half), centre + QPointF(-half, half)}}),
               palette::kWhite, width);
}

void checkMark(QPainter& p, QPointF centre, qreal half, qreal width) {
    QPainterPath path;
    // For half 6.5 around (16, 16) the stroke runs from (9.5, 16.3) down to (14.05, 20.55) and up
    // to (22.5, 11.8).
    path.moveTo(centre + QPointF(-half, 0.05 * half));
    path.lineTo(centre + QPointF(-0.3 * half, 0.7 * half));
    path.lineTo(centre + QPointF(half, -0.65 * half));
    strokeLine(p, path, palette::kWhite, width);
}

void badge(QPainter& p, QPointF centre, qreal radius, const QColor& fill) {
    fillShape(p, circlePath(centre, radius), fill);
}

void sheet(QPainter& p, const QRectF& rect, int textLines) {
    // The folded corner takes 30 percent of the shorter side: 5.4 for a page of 18 by 24.
    const qreal fold = std::min(rect.width(), rect.height()) * 0.3;
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    fillShape(p,
              polygonPath({{left, top},
                           {right - fold, top},
                           {right, top + fold},
                           {right, bottom},
                           {left, bottom}}),
              palette::kPaper);
    fillShape(p,
              polygonPath({{right - fold, top}, {right - fold, top + fold}, {right, top + fold}}),
              palette::kLightGrey);
    QPainterPath lines;
    for (int i = 0; i < textLines; ++i) {
        const qreal y = top + fold + 2.5 + i * 3.5;
        // Lines that would come within 2 units of the bottom are dropped. The printer's sheet asks
        // for two, at 25.7 and 29.2, but its limit is 27.5, so only the first, full-length one
        // appears.
        if (y > bottom - 2) break;
        lines.moveTo(left + 3, y);
        // The last line of a paragraph is shorter.
        lines.lineTo(i == textLines - 1 ? (left + right) / 2 : right - 3, y);
    }
    strokeLine(p, lines, palette::kPaperLine, 1.2);
}

void magnifier(QPainter& p, QPointF lensCentre, qreal lensRadius, QPointF handleEnd) {
    const QPointF direction = unit(handleEnd - lensCentre);
    QPainterPath handle;
    // Starts at the rim, not the centre; the lens painted afterwards covers the inner part of the
    // round cap. All widths follow the radius, so a lens of 8 gets a handle 4.4 wide.
    handle.moveTo(lensCentre + direction * lensRadius);
    handle.lineTo(handleEnd);
    strokeLine(p, handle, palette::kInk, lensRadius * 0.55);
    fillFlat(p, circlePath(lensCentre, lensRadius), palette::kLightBlue);
    strokeLine(p, circlePath(lensCentre, lensRadius), palette::kGrey.darker(130),
               lensRadius * 0.28);
    QPainterPath glint;
    const qreal r = lensRadius * 0.55;
    glint.arcMoveTo(QRectF(lensCentre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 100);
    glint.arcTo(QRectF(lensCentre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 100, 70);
    strokeLine(p, glint, palette::kWhite, lensRadius * 0.18);
}

void printer(QPainter& p, const QRectF& bounds) {
    inBounds(p, bounds, [&] {
        fillShape(p, roundedRectPath({9.5, 3.5, 13, 11}, 1), palette::kPaper);
        // The body covers the lower end of the paper drawn before it, which makes the paper seem
        // to enter from behind.
        fillShape(p, roundedRectPath({3.5, 11.5, 25, 12}, 2.5), palette::kGrey);
        fillFlat(p, roundedRectPath({7.5, 18.5, 17, 2.5}, 1), palette::kInk);
        sheet(p, {9.5, 20.5, 13, 9}, 2);
        badge(p, {24.5, 15}, 1.3, palette::kGreen);
    });
}

void calculator(QPainter& p, const QRectF& body) {
    fillShape(p, roundedRectPath(body, 2.5), QColor(0x46, 0x56, 0x6a));
    const qreal inset = 2.5, gap = 1.5;
    const QRectF display(body.left() + inset, body.top() + inset, body.width() - 2 * inset,
                         body.height() * 0.22);
    fillFlat(p, roundedRectPath(display, 1), QColor(0xcf, 0xe8, 0xd6));
    const qreal keysTop = display.bottom() + 2;
    const qreal keyWidth = (display.width() - 2 * gap) / 3;
    // What remains under the display is split into three rows. A body 19 by 27 gives keys of about
    // 3.67 by 3.69. The height must exceed about 12.8 and the width 8, or the key sizes turn
    // negative.
    const qreal keyHeight = (body.bottom() - inset - keysTop - 2 * gap) / 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF key(display.left() + column * (keyWidth + gap),
                             keysTop + row * (keyHeight + gap), keyWidth, keyHeight);
            const bool equals = row == 2 && column == 2;
            fillFlat(p, roundedRectPath(key, 0.8), equals ? palette::kAmber : palette::kLightGrey);
        }
    }
}

void gear(QPainter& p, QPointF centre, qreal outerRadius, const QColor& fill) {
    constexpr int kTeeth = 8;
    const qreal inner = outerRadius * 0.74;
    QPolygonF outline;
    for (int i = 0; i < kTeeth; ++i) {
        const qreal a = i * 360.0 / kTeeth;
        // Four points per tooth in rising angle, so the outline never crosses itself. A tooth
        // spans 18 degrees at the tip and 30 at the root, leaving 15 degrees of valley before the
        // next.
        outline << onCircle(centre, inner, a - 15) << onCircle(centre, outerRadius, a - 9)
                << onCircle(centre, outerRadius, a + 9) << onCircle(centre, inner, a + 15);
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(centre, outerRadius * 0.32, outerRadius * 0.32);  // a real hole
    fillShape(p, path, fill);
}

void eye(QPainter& p, QPointF centre, qreal width) {
    const qreal half = width / 2, height = width * 0.62;
    QPainterPath almond;
    almond.moveTo(centre.x() - half, centre.y());
    // A quadratic curve reaches only half way to its control point, so each lid rises height / 2.
    // For width 16 that is 4.96, enough for the iris of radius 3.57.
    almond.quadTo(centre.x(), centre.y() - height, centre.x() + half, centre.y());
    almond.quadTo(centre.x(), centre.y() + height, centre.x() - half, centre.y());
    // Set by hand because fillShape would outline the white in a grey derived from it, not in ink.
    p.setPen(QPen(palette::kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(palette::kWhite);
    p.drawPath(almond);
    fillFlat(p, circlePath(centre, height * 0.36), palette::kBlue);
    fillFlat(p, circlePath(centre, height * 0.17), palette::kInk);
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width) {
    const QPointF direction = unit(to - from);
    const QPointF normal(-direction.y(), direction.x());
    const qreal head = width * 2.2;
    QPainterPath shaft;
    shaft.moveTo(from);
    // The shaft stops inside the head, so its round cap neither blunts the tip nor leaves a gap.
    // With width 3 the head is 6.6 long and the shaft ends 5.28 before the tip; a distance shorter
    // than that would turn the shaft backwards.
    shaft.lineTo(to - direction * head * 0.8);
    strokeLine(p, shaft, colour, width);
    const QPointF base = to - direction * head;
    fillFlat(p, polygonPath({to, base + normal * head * 0.8, base - normal * head * 0.8}), colour);
}

}  // namespace icons
