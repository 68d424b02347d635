#pragma once

// The fast path for the most common PNGs: 8- or 16-bit gray, gray with alpha,
// RGB or RGBA, not interlaced, without a colour key or palette. The image
// data is inflated (in one piece with libdeflate, or for large pictures a
// band at a time with zlib, so that a cancel is seen) and unfiltered here,
// giving exactly the pixels libpng's path gives. Anything else, and any file whose
// chunks, checksums or data are not perfectly in order, is left to libpng,
// which then decides whether and how it is read.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imaging::detail {

enum class FastPng {
    Decoded,    // `out` holds the picture
    NotHandled, // read it with libpng; `out` is empty
    Aborted,    // stopped by the caller; `out` is empty
};

// A piece of the image data: one IDAT chunk's data.
struct PngDataPiece {
    const uint8_t* data;
    size_t size;
};

// Inflates the pieces as one zlib stream of `height` filtered rows, each a
// filter byte and `rowBytes` bytes, handing them to `band` a band at a time.
// False when the stream is not exactly that (ends before the last row, goes
// on after it, fails its checksum) or when `band` returns false.
bool InflatePngRows(const std::vector<PngDataPiece>& pieces, size_t rowBytes, int height,
                    const std::function<bool(const uint8_t* rows, int count)>& band);

FastPng DecodePngWholeBuffer(std::span<const uint8_t> bytes, IOControl& io, Picture& out);

// Pictures whose inflated data is larger than `wholeLimit` bytes are inflated
// in bands of about `band` bytes. The defaults suit every use; tests send
// small pictures through bands of a few rows.
void SetInflateBands(size_t wholeLimit, size_t band);
void UseDefaultInflateBands();

} // namespace imaging::detail
