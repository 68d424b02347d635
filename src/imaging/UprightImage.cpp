/*
 * Turns an image upright for its orientation value by a quarter turn, a mirroring or both; a value
 * without a case of its own gives the image back as it is.
 */
#include "imaging/UprightImage.h"

#include "imaging/Orientation.h"

#include <QTransform>

namespace imaging {

QImage TurnedUpright(const QImage& image, int orientation) {
    switch (ValidOrientation(orientation)) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        // Turned clockwise, then mirrored left to right: pixel (x, y) ends at (y, x).
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

} // namespace imaging
