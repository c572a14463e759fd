#include "terminal_qr.h"

#include <QImage>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "terminal_system.h"

namespace cli {

namespace {

// Light border on each side of the drawing, so it adds 4 columns: a code of 21 modules needs 25.
constexpr int kQuietModules = 2;
constexpr int kFinderModules = 7;
// QR codes run from version 1 (21 modules) to version 40 (177), 4 modules apart.
constexpr int kSmallestCode = 21;
constexpr int kLargestCode = 177;

// The picture is converted once to a single format. at() does no bounds check, so callers keep x
// and y inside the picture.
class DarkPixels {
public:
    explicit DarkPixels(const QImage& picture)
        : image_(picture.convertToFormat(QImage::Format_ARGB32)) {}

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    bool at(int x, int y) const {
        const QRgb pixel = image_.pixel(x, y);
        // A pixel less than half opaque counts as light, so a transparent background is not taken
        // for dark modules.
        return qAlpha(pixel) >= 128 && qGray(pixel) < 128;
    }
    // Dark pixels in a row from (x, y) going by (dx, dy).
    int run(int x, int y, int dx, int dy) const {
        int length = 0;
        // Only the right and lower edges are checked, so dx and dy must not be negative, and at
        // least one must be positive for the loop to end.
        while (x < width() && y < height() && at(x, y)) {
            ++length;
            x += dx;
            y += dy;
        }
        return length;
    }

private:
    QImage image_;
};

struct Box {
    int left, top, right, bottom;  // inclusive
};

std::optional<Box> darkBox(const DarkPixels& pixels) {
    // Starts inside out, so the first dark pixel sets all four sides; right stays -1 when there is
    // none.
    Box box{pixels.width(), pixels.height(), -1, -1};
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!pixels.at(x, y)) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
    }
    if (box.right < 0) return std::nullopt;
    return box;
}

bool plausibleSize(int modules) {
    // For example 25 passes, being 21 + 4, while 23 lies between two versions and fails.
    return modules >= kSmallestCode && modules <= kLargestCode &&
           (modules - kSmallestCode) % 4 == 0;
}

const char* halfBlock(bool top, bool bottom) {
    if (top && bottom) return "\u2588";
    if (top) return "\u2580";
    if (bottom) return "\u2584";
    return " ";
}

}  // namespace

std::optional<ModuleGrid> readModules(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    const DarkPixels pixels(picture);
    const std::optional<Box> box = darkBox(pixels);
    if (!box) return std::nullopt;
    // The finder pattern's outer edge: 7 dark modules across and down.
    const int across = pixels.run(box->left, box->top, 1, 0);
    const int down = pixels.run(box->left, box->top, 0, 1);
    // Rejects most pictures that are not codes: a light corner gives a run of 0, and the two runs
    // may differ by about one module at most, 10 pixels for a run of 70.
    if (across < kFinderModules || std::abs(across - down) > across / kFinderModules) {
        return std::nullopt;
    }
    // A run of 70 pixels makes a module 10 wide, so a box 250 pixels wide holds 25 modules.
    // Rounding absorbs small scaling errors.
    const double module = static_cast<double>(across) / kFinderModules;
    const int wide = static_cast<int>(std::lround((box->right - box->left + 1) / module));
    const int high = static_cast<int>(std::lround((box->bottom - box->top + 1) / module));
    if (wide != high || !plausibleSize(wide)) return std::nullopt;

    ModuleGrid grid{wide, std::vector<bool>(static_cast<std::size_t>(wide) * wide)};
    for (int y = 0; y < wide; ++y) {
        for (int x = 0; x < wide; ++x) {
            // The half steps to the module's centre, away from blurred edges: with modules of 10,
            // column 3 is read 35 pixels from the left.
            const int px = box->left + static_cast<int>((x + 0.5) * module);
            const int py = box->top + static_cast<int>((y + 0.5) * module);
            grid.dark[static_cast<std::size_t>(y) * wide + x] = pixels.at(px, py);
        }
    }
    return grid;
}

std::string drawHalfBlocks(const ModuleGrid& grid, int quiet, bool colour) {
    const int side = grid.size + 2 * quiet;
    // Whatever lies outside the grid is light. This makes the border, and also the missing lower
    // row of the last line when the side is odd.
    const auto dark = [&](int x, int y) {
        x -= quiet;
        y -= quiet;
        return x >= 0 && y >= 0 && x < grid.size && y < grid.size && grid.at(x, y);
    };
    std::string text;
    // A grid of 25 with a border of 2 has 29 rows and gives 15 lines; the last one asks for row
    // 29, which is light.
    for (int y = 0; y < side; y += 2) {
        if (colour) text += "\x1b[30;107m";
        for (int x = 0; x < side; ++x) text += halfBlock(dark(x, y), dark(x, y + 1));
        // Reset before the line break, so that the white background does not run on past the
        // drawing.
        if (colour) text += "\x1b[0m";
        text += '\n';
    }
    return text;
}

TerminalDrawing drawForTerminal(const QImage& picture, int columns, bool colour) {
    const std::optional<ModuleGrid> grid = readModules(picture);
    if (!grid) return {false, "a imagem não é reconhecível como QR code; não foi desenhada"};
    const int needed = grid->size + 2 * kQuietModules;
    if (needed > columns) {
        return {false, "o QR code precisa de " + std::to_string(needed) +
                           " colunas para continuar legível e o terminal tem " +
                           std::to_string(columns) +
                           "; não foi desenhado (alargue a janela, ou use --png ARQUIVO)"};
    }
    return {true, drawHalfBlocks(*grid, kQuietModules, colour)};
}

int terminalColumns() {
    if (const int width = errorTerminalWidth(); width > 0) return width;
    if (const char* text = std::getenv("COLUMNS")) {
        int columns = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, columns);
        // The whole text must be one positive number: "120" is taken, while "120x" and "0" fall
        // through to 80.
        if (error == std::errc() && stop == end && columns > 0) return columns;
    }
    return 80;
}

}  // namespace cli
