#pragma once

// Flate coding for FlateDecode image streams: a zlib stream made in one piece
// with libdeflate, over rows that may be led by a PNG predictor byte (PDF's
// /Predictor 15, each row choosing its own filter).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// Writes `size + 1` bytes to `out`: the PNG filter type, then the row
// filtered with it. The filter (none, sub, up or Paeth) is the one whose
// output has the smallest sum of absolute values, the usual choice that
// makes photos and scans smaller. `prev` is the row above (zeros for the
// first); `bpp` the bytes per whole pixel.
void FilterPngRow(const uint8_t* row, const uint8_t* prev, size_t size, size_t bpp, uint8_t* out);

// A zlib stream of the data; false when memory runs out.
bool DeflateZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

} // namespace imaging
