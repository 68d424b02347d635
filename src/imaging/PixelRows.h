#pragma once

// Row kernels of the PNG and TIFF fast paths: undoing PNG's row filters and
// TIFF's horizontal differencing, and reducing 16-bit samples to 8 bits. Each has a plain version
// and a vector one (SSE2, which every x86-64 processor has; pairs of Paeth rows also with SSE4.1
// where the processor has it); all give the same bytes.

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

// Undoes PNG filter `filter` (0 to 4) of one row of `n` bytes from `src` into
// `dest`; `prev` is the row above, already unfiltered (zeros for the first
// row), `bpp` the bytes per pixel (1, 2, 3, 4, 6 or 8). False for an unknown
// filter. `dest` may not overlap `src` or `prev`.
bool UnfilterPngRow(uint8_t filter, const uint8_t* src, uint8_t* dest, const uint8_t* prev,
                    size_t n, size_t bpp);

// Two consecutive Paeth rows, `src1` below `src0`: as UnfilterPngRow for the
// first into `dest0`, then for the second into `dest1` from `dest0`, but
// faster, the two rows' work running side by side. No buffer may overlap.
void UnfilterPngPaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0, uint8_t* dest1,
                          const uint8_t* prev, size_t n, size_t bpp);

// 16-bit samples to 8 bits, rounded to nearest (value * 255 / 65535), which is
// both libpng's png_set_scale_16 and libtiff's RGBA reader. PNG stores its
// samples big-endian, TIFF rows come from libtiff in the machine's order.
void ScaleBigEndian16(const uint8_t* src, uint8_t* dest, size_t samples);
void ScaleNative16(const uint16_t* src, uint8_t* dest, size_t samples);

// Undoes TIFF's horizontal differencing (predictor 2) of one row of
// `pixels` pixels of `samples` samples (1 to 4) in place: each sample is
// added to the same sample of the pixel before it, wrapping as the sample's
// width does.
void AccumulateRow8(uint8_t* row, size_t pixels, size_t samples);
void AccumulateRow16(uint16_t* row, size_t pixels, size_t samples);

// True when every pixel of an RGBA row has full alpha.
bool AllOpaque(const uint8_t* rgba, size_t pixels);

enum class RowKernels { Plain, Sse2, Sse41 };

// For tests: the kernels use no instructions beyond `level`, as on a
// processor that has no more. Sse41, the default, means the best there is.
void UseRowKernelsUpTo(RowKernels level);

// What the kernels use now: the processor's best, within the above.
RowKernels RowKernelsInUse();

} // namespace imaging::detail
