// Placement of picture and caption for every layout, margin and spacing; then the button's
// drawing, checked by where a picture of one known colour lands.
#include <gtest/gtest.h>

#include "button_layout.h"
#include "te_bit_btn2.h"
#include "ui_test_support.h"

namespace {

using ui::GlyphLayout;

struct PlacementCase {
    const char* name;
    GlyphLayout layout;
    int margin;
    int spacing;
    QSize picture;
    QSize caption;
    QRect expectedPicture;
    QRect expectedCaption;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The area is 100 x 60 at (10, 20); picture 20 x 20, caption 40 x 10 unless said otherwise.
const QRect kArea(10, 20, 100, 60);
const QSize kPicture(20, 20), kCaption(40, 10);

const PlacementCase kPlacements[] = {
    // Free room 40 split in three: 13 | picture | 13 | caption | 14.
    {"LeftBothFree",
     GlyphLayout::Left,
     -1,
     -1,
     kPicture,
     kCaption,
     {23, 40, 20, 20},
     {56, 45, 40, 10}},
    {"RightBothFree",
     GlyphLayout::Right,
     -1,
     -1,
     kPicture,
     kCaption,
     {77, 40, 20, 20},
     {24, 45, 40, 10}},
    // Along the height: room 60 - 20 - 10 = 30, thirds of 10.
    {"TopBothFree",
     GlyphLayout::Top,
     -1,
     -1,
     kPicture,
     kCaption,
     {50, 30, 20, 20},
     {40, 60, 40, 10}},
    {"BottomBothFree",
     GlyphLayout::Bottom,
     -1,
     -1,
     kPicture,
     kCaption,
     {50, 50, 20, 20},
     {40, 30, 40, 10}},
    // Fixed spacing 6: the block of 66 is centred, 17 from the edge.
    {"LeftSpacingFixed",
     GlyphLayout::Left,
     -1,
     6,
     kPicture,
     kCaption,
     {27, 40, 20, 20},
     {53, 45, 40, 10}},
    // Fixed margin 4: the caption is centred in the 76 left beside the picture (18 either side).
    {"LeftMarginFixed",
     GlyphLayout::Left,
     4,
     -1,
     kPicture,
     kCaption,
     {14, 40, 20, 20},
     {52, 45, 40, 10}},
    {"RightBothFixed",
     GlyphLayout::Right,
     2,
     3,
     kPicture,
     kCaption,
     {88, 40, 20, 20},
     {45, 45, 40, 10}},
    {"TopBothFixed",
     GlyphLayout::Top,
     0,
     0,
     kPicture,
     kCaption,
     {50, 20, 20, 20},
     {40, 40, 40, 10}},
    // No picture: no spacing, the caption alone is centred.
    {"NoPicture", GlyphLayout::Left, -1, 9, QSize(), kCaption, {}, {40, 45, 40, 10}},
    // No caption: the picture alone is centred even with a spacing asked for.
    {"NoCaption",
     GlyphLayout::Left,
     -1,
     9,
     kPicture,
     QSize(0, 10),
     {50, 40, 20, 20},
     {70, 50, 0, 0}},
    // Contents wider than the area: they start at the edge instead of before it.
    {"Overflow",
     GlyphLayout::Left,
     -1,
     -1,
     kPicture,
     QSize(120, 10),
     {10, 40, 20, 20},
     {30, 45, 120, 10}},
    {"OverflowRight",
     GlyphLayout::Right,
     -1,
     -1,
     kPicture,
     QSize(120, 10),
     {90, 40, 20, 20},
     {-30, 45, 120, 10}},
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsPictureAndCaptionWhereTheSettingsSay) {
    const PlacementCase& c = GetParam();
    const ui::ContentPlacement placed =
        ui::placeContent(kArea, c.picture, c.caption, c.layout, c.margin, c.spacing);
    EXPECT_EQ(placed.picture, c.expectedPicture);
    EXPECT_EQ(placed.caption, c.expectedCaption);
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// Bounding box of the pure red pixels of a rendered button.
QRect redArea(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 0)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct DrawingCase {
    const char* name;
    GlyphLayout layout;
    int margin;
    // Where the picture's centre must be, as a fraction of the button's width and height.
    double minX, maxX, minY, maxY;
};
void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class Drawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(Drawing, ShowsThePictureOnTheLayoutsSide) {
    const DrawingCase& c = GetParam();
    ui::TeBitBtn2 button;
    button.setCaption(QStringLiteral("&Texto"));
    button.setGlyph(ui_test::solidPicture(Qt::red));
    button.setGlyphLayout(c.layout);
    button.setMargin(c.margin);
    button.resize(200, 120);

    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect red = redArea(image);

    ASSERT_FALSE(red.isEmpty()) << "picture not drawn";
    EXPECT_EQ(red.size(), QSize(16, 16));
    const QPointF centre(red.center().x() / 200.0, red.center().y() / 120.0);
    EXPECT_GE(centre.x(), c.minX);
    EXPECT_LE(centre.x(), c.maxX);
    EXPECT_GE(centre.y(), c.minY);
    EXPECT_LE(centre.y(), c.maxY);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Drawing,
    ::testing::Values(DrawingCase{"LeftByStyle", GlyphLayout::Left, -1, 0.0, 0.5, 0.4, 0.6},
                      DrawingCase{"LeftAtEdge", GlyphLayout::Left, 0, 0.0, 0.15, 0.4, 0.6},
                      DrawingCase{"Right", GlyphLayout::Right, -1, 0.5, 1.0, 0.4, 0.6},
                      DrawingCase{"Top", GlyphLayout::Top, -1, 0.4, 0.6, 0.0, 0.5},
                      DrawingCase{"Bottom", GlyphLayout::Bottom, -1, 0.4, 0.6, 0.5, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
