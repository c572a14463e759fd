/*
 * Places a picture and a caption side by side or one above the other inside an area. The gaps are
 * worked out along one axis, measured from the picture's side, so one calculation serves all four
 * layouts. The offsets are then mirrored for right and bottom layouts, and both parts are centred
 * across the axis.
 */
#include "button_layout.h"

#include <algorithm>

namespace ui {
namespace {

// Lengths along the axis that runs from the picture's side to the opposite one.
struct Axis {
    int room;     // area
    int picture;  // picture's extent
    int caption;  // caption's extent
};

struct Gaps {
    int margin;
    int spacing;
};

// A margin or spacing of -1 is worked out from the free room; other values are kept, save that
// negative ones end as 0.
Gaps resolveGaps(Axis axis, int margin, int spacing) {
    // With one part missing there is nothing to separate, so a margin of -1 then centres the other
    // part.
    if (axis.picture == 0 || axis.caption == 0) spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            // Room 100, picture 20 and caption 50 leave 30: 10 before, 10 between and 10 after.
            margin = (axis.room - axis.picture - axis.caption) / 3;
            spacing = margin;
        } else {
            margin = (axis.room - axis.picture - spacing - axis.caption) / 2;
        }
    } else if (spacing == -1) {
        // The room after the margin is halved: one half goes between the parts, the other after
        // the caption.
        spacing = (axis.room - margin - axis.picture - axis.caption) / 2;
    }
    // Content larger than the room would give negative gaps; at 0 it starts at the picture's side
    // and may run past the opposite one.
    return {std::max(margin, 0), std::max(spacing, 0)};
}

bool horizontal(GlyphLayout layout) {
    return layout == GlyphLayout::Left || layout == GlyphLayout::Right;
}

// Offsets from the picture's side, turned into positions from the area's top-left corner.
int fromStart(GlyphLayout layout, int room, int offset, int extent) {
    const bool mirrored = layout == GlyphLayout::Right || layout == GlyphLayout::Bottom;
    // In a room of 100, an extent of 20 at offset 10 starts at 70 when mirrored.
    return mirrored ? room - offset - extent : offset;
}

int centred(int room, int extent) { return (room - extent) / 2; }

QRect place(const QRect& area, GlyphLayout layout, int alongOffset, QSize size) {
    if (horizontal(layout)) {
        const int x = fromStart(layout, area.width(), alongOffset, size.width());
        return {area.left() + x, area.top() + centred(area.height(), size.height()), size.width(),
                size.height()};
    }
    const int y = fromStart(layout, area.height(), alongOffset, size.height());
    return {area.left() + centred(area.width(), size.width()), area.top() + y, size.width(),
            size.height()};
}

}  // namespace

ContentPlacement placeContent(const QRect& area, QSize picture, QSize caption, GlyphLayout layout,
                              int margin, int spacing) {
    // A default QSize is -1 by -1, which would skew the sums; it also counts as empty and becomes
    // zero.
    if (picture.isEmpty()) picture = QSize(0, 0);
    if (caption.isEmpty()) caption = QSize(0, 0);
    const Axis axis = horizontal(layout) ? Axis{area.width(), picture.width(), caption.width()}
                                         : Axis{area.height(), picture.height(), caption.height()};
    const Gaps gaps = resolveGaps(axis, margin, spacing);
    ContentPlacement placement;
    if (!picture.isEmpty()) placement.picture = place(area, layout, gaps.margin, picture);
    // Placed even when empty, as a rectangle without extent, whereas an empty picture keeps the
    // placement's initial value.
    placement.caption = place(area, layout, gaps.margin + axis.picture + gaps.spacing, caption);
    return placement;
}

}  // namespace ui
