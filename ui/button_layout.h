// Where the preset button puts its picture and caption when it does not leave that to the
// widget style: the picture on the layout's side, `margin` pixels from that edge, and
// `spacing` pixels between picture and caption. -1 means "decide for me":
// - both -1: the free room is split in three equal parts (edge, between, opposite edge);
// - margin -1 only: picture and caption are centred as one block;
// - spacing -1 only: the caption is centred in the room left beside the picture.
// Without a picture or without a caption the spacing is 0. Room that would come out negative
// (contents larger than the area) is 0: the contents start at the edge and are clipped.
#pragma once

#include <QRect>
#include <QSize>

#include "te_bit_btn2.h"

namespace ui {

struct ContentPlacement {
    QRect picture;  // empty when there is no picture
    QRect caption;
};

ContentPlacement placeContent(const QRect& area, QSize picture, QSize caption, GlyphLayout layout,
                              int margin, int spacing);

}  // namespace ui
