// Every picture the program carries: where it goes under ui/icons/, its size in pixels, and
// how it is drawn (on the 32-unit grid of icon_kit.h).
#pragma once

#include <QString>
#include <vector>

class QPainter;

namespace icons {

struct Picture {
    QString file;  // relative to ui/icons/
    int size;      // pixels, square
    void (*draw)(QPainter& p);
};

// The preset button's pictures, one per resource name of its kinds.
std::vector<Picture> buttonPictures();
// The configuration window's action pictures and the application icon.
std::vector<Picture> programPictures();

}  // namespace icons
