#pragma once

// How a picture's stored pixels are to be turned and mirrored to be shown
// upright, in the numbering of the Exif and TIFF Orientation tag: 1 as
// stored, 2 mirrored left-right, 3 turned half round, 4 mirrored top-bottom,
// 5 mirrored across the main diagonal, 6 turned a quarter clockwise,
// 7 mirrored across the other diagonal, 8 turned a quarter anticlockwise.

#include "imaging/Picture.h"

#include <cstddef>
#include <cstdint>

namespace imaging {

// Whether pictures are shown by their orientation tag (on by default) or as
// stored. One switch for the program: the window and the batch command set
// it before they load anything; loads on any thread read it.
void SetAutoOrient(bool on);
bool AutoOrient();

// A tag value as read from a file: anything but 1 to 8 (0, damaged or out of
// range) means as stored.
int ValidOrientation(long long value);

// True for 5 to 8, where the shown width is the stored height.
inline bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Turns the picture's pixels upright by its orientation and sets it to 1.
// False (the picture unchanged) when there are no pixels or no memory.
bool TurnPixelsUpright(Picture& picture);

namespace detail {

// The Orientation tag of a JPEG's Exif block; 1 when there is none or it
// cannot be read.
int JpegExifOrientation(const uint8_t* data, size_t size);

// The Orientation tag of an Exif block stored on its own (PNG eXIf, WebP
// EXIF, HEIF Exif item); 1 when it cannot be read.
int ExifBlockOrientation(const uint8_t* data, size_t size);

// The orientation of a PNG file's eXIf chunk; 1 when there is none.
int PngExifOrientation(const uint8_t* data, size_t size);

} // namespace detail

} // namespace imaging
