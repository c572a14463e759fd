// Drawing vocabulary shared by every picture of the program, so the set stays consistent:
// one palette, one outline rule (each filled shape is outlined in a darker shade of its own
// colour), white marks on coloured badges, and a few recurring objects (sheet of paper,
// magnifier, printer, calculator, gear).
//
// Every function draws on a 32 x 32 unit grid; the caller scales the painter for larger sizes.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <initializer_list>

class QPainter;

namespace icons {

namespace palette {
inline const QColor kInk{0x2f, 0x3b, 0x4a};
inline const QColor kPaper{0xfb, 0xfb, 0xf8};
inline const QColor kPaperLine{0xa9, 0xb3, 0xbf};
inline const QColor kGrey{0x8a, 0x94, 0xa3};
inline const QColor kLightGrey{0xd5, 0xdb, 0xe3};
inline const QColor kGreen{0x2e, 0x9e, 0x5b};
inline const QColor kRed{0xd6, 0x45, 0x41};
inline const QColor kBlue{0x2f, 0x80, 0xd1};
inline const QColor kLightBlue{0xcf, 0xe6, 0xfb};
inline const QColor kAmber{0xf2, 0xa9, 0x3b};
inline const QColor kTeal{0x1a, 0x9c, 0x93};
inline const QColor kBrown{0xa8, 0x6b, 0x3c};
inline const QColor kWhite{0xff, 0xff, 0xff};
}  // namespace palette

// Paths.
QPainterPath circlePath(QPointF centre, qreal radius);
QPainterPath roundedRectPath(const QRectF& rect, qreal radius);
QPainterPath polygonPath(std::initializer_list<QPointF> points);
// Separate straight strokes, for marks and lines of text.
QPainterPath linesPath(std::initializer_list<QLineF> lines);

// Filled with `fill`, outlined one unit wide in a darker shade of it.
void fillShape(QPainter& p, const QPainterPath& path, const QColor& fill);
// Filled without outline (details inside a shape).
void fillFlat(QPainter& p, const QPainterPath& path, const QColor& fill);
// A round-capped line drawing.
void strokeLine(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width);

// Marks drawn in white inside a badge; `half` is half their extent.
void plusMark(QPainter& p, QPointF centre, qreal half, qreal width);
void crossMark(QPainter& p, QPointF centre, qreal half, qreal width);
void checkMark(QPainter& p, QPointF centre, qreal half, qreal width);

// A coloured disc (the badge) with an outline.
void badge(QPainter& p, QPointF centre, qreal radius, const QColor& fill);

// Recurring objects.
void sheet(QPainter& p, const QRectF& rect, int textLines);
void magnifier(QPainter& p, QPointF lensCentre, qreal lensRadius, QPointF handleEnd);
void printer(QPainter& p, const QRectF& bounds);
void calculator(QPainter& p, const QRectF& body);
void gear(QPainter& p, QPointF centre, qreal outerRadius, const QColor& fill);
void eye(QPainter& p, QPointF centre, qreal width);
// Arrow with a filled head from `from` to `to`.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width);

}  // namespace icons
