#pragma once

// A thumbnail turned upright by its orientation (see Orientation.h). Apart
// from the picture's own turning so that programs without thumbnails (the
// batch command) do not link the GUI imaging library.

#include <QImage>

namespace imaging {

QImage TurnedUpright(const QImage& image, int orientation);

} // namespace imaging
