// Draws a QR-code picture in a terminal with half-block characters: one
// character cell holds two modules, one above the other. A module needs a whole
// cell column, so the code is drawn only when it fits the terminal's width.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QImage;

namespace cli {

// The modules of a QR code, row by row, true for dark.
struct ModuleGrid {
    int size = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The modules of a picture of a QR code (any scale, any border), found from
// the top-left finder pattern; nothing when the picture is not one.
std::optional<ModuleGrid> readModules(const QImage& picture);

// The grid inside a light border `quiet` modules wide. With `colour`, each
// line forces black on white, so that the code reads on dark terminals too.
std::string drawHalfBlocks(const ModuleGrid& grid, int quiet, bool colour);

struct TerminalDrawing {
    bool drawn = false;
    std::string text;  // the drawing, or why there is none
};

TerminalDrawing drawForTerminal(const QImage& picture, int columns, bool colour);

// The width of the terminal behind standard error; else $COLUMNS; else 80.
int terminalColumns();

}  // namespace cli
