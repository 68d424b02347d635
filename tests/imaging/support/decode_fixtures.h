#pragma once

// Small pictures of every format family, made with the libraries themselves.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace decodetest {

struct GifFrame {
    int left, top, width, height;
    int disposal;
    uint8_t fill;             // palette index: 0 red, 1 green, 2 blue, 3 transparent
    int transparentFrom = -1; // columns from here on use the transparent index
    bool interlace = false;
};

// A 4 x 4 animation in the palette red, green, blue and a transparent slot.
std::vector<uint8_t> MakeGif(const std::vector<GifFrame>& frames);

// A colour test card: left half red, right half blue, a green bottom row.
QImage TestCard(int width, int height);

std::vector<uint8_t> EncodeWithQt(const QImage& image, const char* format);
std::vector<uint8_t> EncodeWebp(const QImage& image, bool withAlpha);
std::vector<uint8_t> EncodeJpeg2000(const QImage& image, bool jp2Box, int resolutions = 3);
std::vector<uint8_t> EncodeTga(const QImage& image);

// A JPEG 2000 codestream whose header claims width x height in one tile, over
// the data of a small picture: a decoder meets the size before any data.
std::vector<uint8_t> Jpeg2000ClaimingSize(uint32_t width, uint32_t height);

struct Family {
    QString name;   // e.g. "png"
    QString ext;    // with dot
    bool signature; // recognisable by content whatever its name
    std::vector<uint8_t> bytes;
};

// One valid 24 x 16 picture of each family the decoders read.
std::vector<Family> EveryFamily();

} // namespace decodetest
