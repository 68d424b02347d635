#pragma once

// A PNG whose image data PDF takes as it is: not interlaced, gray, RGB or a
// palette at any depth PNG allows, without alpha or a colour key. Its IDAT
// data, joined, is a FlateDecode stream with PNG predictors, so the page is
// exactly the file's picture and nothing is decoded.

#include "imaging/MemoryReuse.h"
#include "imaging/Picture.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

struct PngSource {
    QString path;   // to decode the pixels when another compression needs them
    int depth = 8;  // bits per sample: 1, 2, 4, 8 or 16
    int colors = 1; // samples per pixel: 1 (gray or palette index) or 3
    bool palette = false;
    std::vector<uint8_t> paletteRgb; // PLTE entries, three bytes each
    // The whole file as read, its IDAT chunks' data then moved together in
    // place, and where that data lies in it (one piece once it is read).
    HeldFileBytes file;
    struct Piece {
        size_t offset = 0;
        size_t size = 0;
    };
    std::vector<Piece> idat;
    size_t DataSize() const;
    std::vector<uint8_t> JoinedData() const;
};

// Fills `out` with the picture's size and its source (no pixels) when the
// file can go in unchanged. False for anything else, and for any file whose
// chunk lengths, checksums, header or palette are not in order; such a file
// is then loaded as usual.
bool LoadPngSource(const QString& path, Picture& out);
// The same over bytes already in `source.file`; the IDAT data is moved
// together within them, over the chunk fields between its pieces.
bool ReadPngSource(PngSource& source, int* width, int* height);

} // namespace imaging
