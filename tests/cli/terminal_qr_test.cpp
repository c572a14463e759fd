// Reading the modules of a QR-code picture and drawing them with half blocks.
#include "terminal_qr.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>

namespace cli {
namespace {

// A QR-like grid: the three finder patterns, and pseudo-random modules elsewhere.
ModuleGrid makeGrid(int size, unsigned seed) {
    // Modules are stored row by row, the one at (x, y) at index y * size + x, and start out light.
    // The cast comes before the multiplication so that the product is computed as std::size_t.
    ModuleGrid grid{size, std::vector<bool>(static_cast<std::size_t>(size) * size)};
    // The standard fixes the sequence of mt19937 for a given seed, so a failing grid comes out the
    // same on every run and platform.
    std::mt19937 random(seed);
    // Returns true for the 7 x 7 pattern at (ox, oy) and for the light separator one module around
    // it, and sets dark only then. Here ring is 1 on the separator, and depth counts inwards from
    // the edge: 0 is the dark frame, 1 the light ring, 2 and 3 the dark centre. So dx = 1, dy = 3
    // gives depth 1, light, and dx = dy = 3 gives depth 3, dark.
    const auto finder = [](int x, int y, int ox, int oy, bool& dark) {
        const int dx = x - ox, dy = y - oy;
        if (dx < -1 || dy < -1 || dx > 7 || dy > 7) return false;
        const int ring = std::max(std::max(-dx, dx - 6), std::max(-dy, dy - 6));
        const int depth = std::min(std::min(dx, 6 - dx), std::min(dy, 6 - dy));
        dark = ring < 1 && (depth == 0 || depth >= 2);
        return true;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool dark = false;
            // The bottom right corner has no finder, as in a real code. The generator advances
            // only for modules outside the three corners.
            if (!finder(x, y, 0, 0, dark) && !finder(x, y, size - 7, 0, dark) &&
                !finder(x, y, 0, size - 7, dark)) {
                dark = random() % 2 == 1;
            }
            grid.dark[static_cast<std::size_t>(y) * size + x] = dark;
        }
    }
    return grid;
}

QImage picture(const ModuleGrid& grid, int scale, int quiet) {
    // The border is counted in modules and lies on both sides: 25 modules with a border of 4 at
    // scale 4 make (25 + 8) * 4 = 132 pixels.
    const int side = (grid.size + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < grid.size; ++y) {
        for (int x = 0; x < grid.size; ++x) {
            if (grid.at(x, y)) {
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
            }
        }
    }
    return image;
}

struct PictureCase {
    int modules, scale, quiet, scaledTo;  // scaledTo 0: as drawn
};

class ReadModules : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ReadModules, FindsEveryModuleWhateverTheScaleAndBorder) {
    const PictureCase& c = GetParam();
    // The seed depends only on modules and scale, so the two cases with 25 and 4 share one grid
    // (seed 779) and differ only in the rescaling.
    const ModuleGrid grid = makeGrid(c.modules, static_cast<unsigned>(c.modules * 31 + c.scale));
    QImage image = picture(grid, c.scale, c.quiet);
    // By default scaled() picks existing pixels without blending, so the picture stays pure black
    // and white, but modules are no longer all equally wide: 149 pixels over 33 modules is about
    // 4.5 each.
    if (c.scaledTo > 0) image = image.scaled(c.scaledTo, c.scaledTo);
    const std::optional<ModuleGrid> read = readModules(image);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size, grid.size);
    EXPECT_EQ(read->dark, grid.dark);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReadModules,
                         ::testing::Values(PictureCase{21, 1, 0, 0}, PictureCase{25, 4, 4, 0},
                                           PictureCase{29, 3, 2, 0}, PictureCase{57, 5, 1, 0},
                                           // 4.5 pixels per module after scaling
                                           PictureCase{25, 4, 4, 149}));

// Each picture fails in its own way. Qt::transparent has black as its colour with zero alpha, so a
// reader that ignored alpha would take that image for a dark one. The 23-module picture has proper
// finder patterns and is wrong only in size, because QR sizes go 21, 25, 29 and so on in steps of
// 4.
TEST(ReadModulesOf, PicturesThatAreNoQrCode) {
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage dark(64, 64, QImage::Format_RGB32);
    dark.fill(Qt::black);
    QImage transparent(64, 64, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    // A code of 23 modules does not exist.
    const QImage odd = picture(makeGrid(23, 7), 2, 2);
    for (const QImage* image :
         std::initializer_list<const QImage*>{&blank, &dark, &transparent, &odd}) {
        EXPECT_FALSE(readModules(*image).has_value());
    }
    EXPECT_FALSE(readModules(QImage()).has_value());
}

// Each character covers two rows of one column: U+2580 is dark above, U+2584 dark below, U+2588
// both. With a border of 1 the diagonal becomes a 4 x 4 grid, so its first row moves into the
// lower half of line one and its second row into the upper half of line two.
TEST(DrawHalfBlocks, TwoModuleRowsPerLineInsideTheBorder) {
    // Dark on the diagonal of a 2 x 2 grid.
    const ModuleGrid diagonal{2, {true, false, false, true}};
    EXPECT_EQ(drawHalfBlocks(diagonal, 0, false), "\u2580\u2584\n");
    EXPECT_EQ(drawHalfBlocks(diagonal, 1, false), " \u2584  \n  \u2580 \n");
    // An odd number of rows leaves the lower half of the last line light.
    const ModuleGrid column{3, {true, false, false, true, false, false, true, false, true}};
    EXPECT_EQ(drawHalfBlocks(column, 0, false), "\u2588  \n\u2580 \u2580\n");
}

// The colours are set and reset within each line, before the newline, so the white background does
// not run on past the drawing.
TEST(DrawHalfBlocks, ColourForcesBlackOnWhiteLineByLine) {
    const ModuleGrid one{1, {true}};
    EXPECT_EQ(drawHalfBlocks(one, 0, true), "\x1b[30;107m\u2580\x1b[0m\n");
}

TEST(DrawForTerminal, DrawsOnlyWhenEveryModuleGetsAColumn) {
    const ModuleGrid grid = makeGrid(25, 3);
    const QImage image = picture(grid, 4, 4);
    // The drawing puts a border of two modules on each side, whatever border the picture has, and
    // uses one column per module: 25 + 4 = 29. So 29 columns are just enough and 28 are one too
    // few.
    const int needed = 25 + 2 * 2;

    const TerminalDrawing fits = drawForTerminal(image, needed, false);
    EXPECT_TRUE(fits.drawn);
    EXPECT_EQ(fits.text, drawHalfBlocks(grid, 2, false));

    const TerminalDrawing narrow = drawForTerminal(image, needed - 1, false);
    EXPECT_FALSE(narrow.drawn);
    EXPECT_NE(narrow.text.find("precisa de 29 colunas"), std::string::npos) << narrow.text;
    EXPECT_NE(narrow.text.find("tem 28"), std::string::npos) << narrow.text;

    // At 200 columns the width cannot be the reason, so this refusal comes from the picture having
    // no modules to read.
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(drawForTerminal(blank, 200, false).drawn);
}

}  // namespace
}  // namespace cli
