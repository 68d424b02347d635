#pragma once

// Pictures made in memory for writer tests.

#include "imaging/Picture.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace testpdf {

struct Rgba {
    uint8_t r, g, b, a;
};

// A picture of the given format whose pixel (x, y) takes the colour `at`
// gives (gray formats take the red value; Bilevel sets a bit when red > 127).
imaging::Picture MakePicture(imaging::PixelFormat format, int w, int h,
                             const std::function<Rgba(int x, int y)>& at);

// Bytes that do not repeat, so LZW builds and restarts its table many times.
imaging::Picture NoisePicture(imaging::PixelFormat format, int w, int h, uint32_t seed);

// A baseline JPEG of the RGB picture, coded with libjpeg-turbo.
std::vector<uint8_t> EncodeTestJpeg(const imaging::Picture& rgb, bool gray);

// An Adobe CMYK JPEG (APP14 marker, inverted ink values as Adobe stores them)
// whose left half is cyan ink and right half magenta + yellow ink (red).
std::vector<uint8_t> MakeAdobeCmykJpeg(int w, int h);

// A TIFF of one 8-bit gray page, 10 rows high, per width, as libtiff writes
// it (each page's data, then its directory); false when it cannot be made.
bool WriteGrayTiffPages(const QString& path, const std::vector<int>& widths);

} // namespace testpdf
